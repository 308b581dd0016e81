/*
 * Builds the layer's exception, keeping kind, message and statement apart; what() carries only the
 * message.
 */
#include "store/error.h"

namespace zelvar::store {

DbError::DbError(ErrorKind kind, const QString& message, const QString& statement)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message), statement_(statement) {}

}  // namespace zelvar::store

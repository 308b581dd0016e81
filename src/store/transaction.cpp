/*
 * Wraps one database transaction in a scope: BEGIN on construction, COMMIT on request, and
 * rollback in the destructor while open_ is still set.
 */
#include "store/transaction.h"

#include <QSqlError>

#include "store/error.h"

namespace zelvar::store {

Transaction::Transaction(Connection& connection) : connection_(&connection), use_(connection) {
    connection_->beforeStatement(QStringLiteral("BEGIN"));
    QSqlDatabase db = connection_->database();
    if (!db.transaction())
        throw connection_->failure(db.lastError(), QStringLiteral("BEGIN"), ErrorKind::Connection);
    open_ = true;
}

Transaction::~Transaction() {
    if (open_ && connection_->isOpen())
        connection_->database().rollback();
    if (open_)
        connection_->noteTransactionEnded();
}

void Transaction::commit() {
    connection_->beforeStatement(QStringLiteral("COMMIT"));
    QSqlDatabase db = connection_->database();
    if (!db.commit()) {
        // The error is built before the rollback, so it reports the COMMIT failure.
        const DbError error = connection_->failure(db.lastError(), QStringLiteral("COMMIT"));
        if (connection_->isOpen())
            db.rollback();
        // Cleared here so the destructor neither rolls back again nor notes the end twice.
        open_ = false;
        connection_->noteTransactionEnded();
        throw error;
    }
    open_ = false;
    connection_->noteTransactionEnded();
}

}  // namespace zelvar::store

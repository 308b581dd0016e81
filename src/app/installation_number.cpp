/*
 * Reads the NF column of the first row the query over the ECF table returns, giving 0 when there
 * is none.
 */
#include "app/installation_number.h"

#include "store/query.h"

namespace zelvar::app {

std::int32_t readInstallationNumber(store::Connection& backOffice) {
    store::Query query(backOffice, QStringLiteral("SELECT NF FROM ECF"));
    query.exec();
    return query.next() ? static_cast<std::int32_t>(query.integer(QStringLiteral("NF"))) : 0;
}

}  // namespace zelvar::app

#include "store/databases.h"

namespace zelvar::store {

namespace {

// The program's own credentials for the point-of-sale server; an alias may
// override them.
QStringList serverParams() { return {QStringLiteral("USER NAME=root"), QStringLiteral("PASSWORD=pewt")}; }

}  // namespace

Databases::Databases(const AliasFile& aliases) {
    for (Connection* connection : {&confeccao, &paf, &balcao, &paf2})
        connection->setAliasFile(aliases);
    confeccao.setDriver(QStringLiteral("STANDARD"));
    for (Connection* pointOfSale : {&paf, &paf2}) {
        pointOfSale->setAlias(QStringLiteral("PAF"));
        pointOfSale->setParams(serverParams());
        pointOfSale->setCounterAlias(QStringLiteral("Balcao"));
    }
    balcao.setAlias(QStringLiteral("Balcao"));
    balcao.setParams(serverParams());
}

}  // namespace zelvar::store

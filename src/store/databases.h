#pragma once

#include "store/connection.h"

namespace zelvar::store {

// The four connections of an installation and whether each may be used.
//
//  confeccao  back office (ERP); configured at start-up by the back-office type
//  paf        point of sale: master-data writes, daily summaries, schema upgrade
//  balcao     pre-sale counter
//  paf2       second point-of-sale connection, for the sales import's queries
//
// paf and balcao stay open; confeccao and paf2 close when unused and open
// again on demand. The point-of-sale connections see the counter as "mini".
struct Databases {
    // Every connection reads its alias from aliases.
    explicit Databases(const AliasFile& aliases);

    Connection confeccao{QStringLiteral("Confeccao"), false};
    Connection paf{QStringLiteral("PAF"), true};
    Connection balcao{QStringLiteral("Balcao"), true};
    Connection paf2{QStringLiteral("PAF2"), false};

    // Availability flags: a cleared flag keeps the steps off that database.
    bool ConfeccaoAtivo = true;
    bool PAFAtivo = true;
    bool BalcaoAtivo = true;  // the counter database is in use
};

}  // namespace zelvar::store

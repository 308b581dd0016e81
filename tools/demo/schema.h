#pragma once

#include "store/connection.h"

namespace zelvar::demo {

// The three databases of an installation.
enum class DatabaseKind {
    BackOffice,   // Confeccao: the ERP's tables
    PointOfSale,  // PAF: the fiscal point of sale
    Counter,      // Balcao: the pre-sale counter
};

// Creates every table of that database on the connection's engine (SQLite,
// MySQL/MariaDB or, for a back office, Firebird), with the columns, types and widths the synchronizer reads
// and writes. The columns that the synchronizer's own start-up adds are left out, so that start-up adds them.
// Throws store::DbError on failure.
void createSchema(store::Connection& connection, DatabaseKind kind);

// The names of the tables createSchema makes for that database.
QStringList schemaTables(DatabaseKind kind);

}  // namespace zelvar::demo

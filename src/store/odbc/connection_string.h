#pragma once

#include <QString>

#include "store/alias_file.h"

namespace zelvar::store {

// A value of an ODBC connection string in braces, a closing brace doubled, so
// that no character of a password or a name (";", "}", "=") can end it early
// and add keys of its own.
QString odbcBraced(const QString& value);

// The connection string of an ODBC alias with the effective credentials, in
// the form Qt's ODBC driver takes as its database name:
//  ODBC DSN     the data source's name and the keys that follow it (the driver
//               puts "DSN=" before it)
//  ODBC DRIVER  "DRIVER={...};SERVER={...};PORT=...;DATABASE={...};..."
// DATABASE, UID and PWD only when set; ODBC OPTIONS last, as they stand.
// Throws DbError(Connection) when the alias names neither a data source nor a
// driver, or names both, or when the text holds ".dsn", which the driver
// would take for the name of a file data source.
QString odbcConnectionString(const AliasDefinition& alias, const QString& user, const QString& password);

}  // namespace zelvar::store

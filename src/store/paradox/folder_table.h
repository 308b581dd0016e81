#pragma once

#include <QString>

namespace zelvar::store::paradox {

// Adds a new, empty table to a folder of Paradox tables, from a CREATE TABLE
// statement in SQLite's words: its columns become fields as
// create::fieldForColumn makes them, a primary key makes it a keyed table.
// The files are written under the folder's write lock; a table of that name
// (in any letter case) must not exist yet. Returns the new .DB file's path.
// Throws store::DbError: Connection when the folder cannot be written now,
// Statement when the statement or its types cannot make a table.
QString createTableInFolder(const QString& folder, const QString& statement);

}  // namespace zelvar::store::paradox

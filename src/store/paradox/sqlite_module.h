#pragma once

#include <QString>

namespace zelvar::store {
class Connection;
}

namespace zelvar::store::paradox {

// The name SQL uses for the module: CREATE VIRTUAL TABLE temp.Name USING
// paradox('/folder/NAME.DB').
inline constexpr char kSqliteModuleName[] = "paradox";

// Makes the Paradox module known to the open SQLite session of the connection;
// does nothing when that session knows it already. The module lives as long as
// the session: a connection that closes and opens again needs it again (and
// its temp tables again). Throws DbError(Connection) when the connection is not
// open on SQLite.
void registerSqliteModule(Connection& connection);

// A read-only table temp.name over a Paradox table file: a column per field,
// named as the field. Values as the SQLite dialect keeps them: alpha and memo
// TEXT; short, long, autoincrement and logical (0/1) INTEGER; money and number
// REAL; BCD a number (INTEGER without decimals when it fits, else REAL); dates
// "yyyy-MM-dd 00:00:00", timestamps "yyyy-MM-dd HH:mm:ss", times "HH:mm:ss"
// (TEXT); bytes and other blobs BLOB; NULL as NULL. Each run of a statement
// reads the file again (once, however often it scans the table), so it sees
// what the back office wrote meanwhile; a file the reader cannot read fails
// the statement with the reader's message. Registers the
// module first. Throws the connection's failure() (the reader's message) when
// the table cannot be created.
void createParadoxTable(Connection& connection, const QString& name, const QString& path);

}  // namespace zelvar::store::paradox

#pragma once

#include <QString>

#include "store/paradox/folder_writes.h"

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
// TEXT (alpha declared VARCHAR(size), so the catalogue knows its width);
// short, long, autoincrement and logical (0/1) INTEGER; money and number
// REAL; BCD a number (INTEGER without decimals when it fits, else REAL);
// dates "yyyy-MM-dd 00:00:00", timestamps "yyyy-MM-dd HH:mm:ss" (with
// ".zzz" when they hold milliseconds), times "HH:mm:ss" (TEXT); bytes and
// other blobs BLOB; NULL as NULL.
//
// Each run of a statement sees the table as it is when the run begins: the
// records are read again when the files changed since the last read (their
// size, time or header), else the last read serves. An equality on a field
// is a lookup in an index built once per read, not a scan per row. A file
// the reader cannot read fails the statement with the reader's message.
// Writes that would change a row fail with writeRefusal(name), until
// allowWrites.
//
// Registers the module first. Throws the connection's failure() (the
// reader's message) when the table cannot be created.
void createParadoxTable(Connection& connection, const QString& name, const QString& path);

// Lets the session's statements write its Paradox tables. A transaction
// that writes a table works on the table as it was at its first write there
// (later reads in the transaction see its writes; the files do not change);
// at commit every table it changed goes into its files together, planned
// by planner, through the folder's journal and under its write lock
// (FolderWrites). A table whose files changed since the transaction's first
// write fails the commit, and the transaction is rolled back whole. Throws
// DbError(Connection) inside a transaction that writes.
void allowWrites(Connection& connection, TablePlanner planner);

// Why a write to the Paradox table name fails on a session that only reads.
QString writeRefusal(const QString& table);

}  // namespace zelvar::store::paradox

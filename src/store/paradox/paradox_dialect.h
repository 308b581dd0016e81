#pragma once

#include "store/sqlite/sqlite_dialect.h"

namespace zelvar::store {

// A folder of Paradox tables (the alias's PATH): a SQLite session in memory,
// read-only, where every .DB file of the folder is a table of the Paradox
// module under the file's name (SQL finds it in any letter case). Statements
// are those of the SQLite dialect; the folder's tables are read again when
// their files change, so a session may stay open while the back office
// program writes.
//
// Rows are written through the module (see paradox::allowWrites): each
// transaction's changes go into the files at its commit, through the
// folder's journal, under its write lock, and never while the back office
// program's lock files are in the folder. A table of the program's own is a
// new table file (createTable); other statements that change the folder's
// structure are refused.
class ParadoxDialect final : public SqliteDialect {
public:
    QString name() const override { return QStringLiteral("STANDARD"); }
    QString databaseLocation(const AliasDefinition& alias) const override { return alias.database; }
    void configure(QSqlDatabase& db, const AliasDefinition& alias, const QString& user,
                   const QString& password) const override;
    // Finishes first a batch of writes that a crash interrupted (see
    // paradox::Journal). Throws DbError(Connection) when the folder is missing
    // or unreadable, or a table of it cannot be read.
    void prepareSession(Connection& connection) const override;
    bool sessionAlive(const QSqlDatabase& db) const override;
    // A folder that cannot be written now (the back office program is in
    // it) ends the step like a lost connection: the next tick tries again.
    bool connectionLost(const QSqlError& error) const override;
    // A new table file in the folder, made from the statement's columns (see
    // paradox::create::copyTables), under the folder's write lock; the
    // session sees it at once.
    void createTable(Connection& connection, const QString& statement) const override;
    // A table the writer refuses whatever the change (a secondary index, say).
    QString tableWriteRefusal(const QString& table) const override;
    QString failureText(const QSqlError& error) const override;
    bool reachesAs(Connection&, const AliasDefinition&, const QString&) const override { return false; }
    LockAttempt lockInstallation(const Connection& connection) const override;

private:
    mutable QString folder_;  // set by configure: one dialect serves one connection
};

}  // namespace zelvar::store

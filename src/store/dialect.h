#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <memory>

#include "store/alias_file.h"
#include "store/catalogue.h"
#include "store/instance_lock.h"

namespace zelvar::store {

class Connection;

// What differs between engines: how a connection is configured and checked,
// how values bind, how the catalogue is read. One implementation per engine
// folder (sqlite/, mysql/, ...).
class Dialect {
public:
    virtual ~Dialect() = default;

    // The alias file's driver name: SQLITE, MYSQL.
    virtual QString name() const = 0;
    // The Qt driver that serves the engine.
    virtual QString qtDriver() const = 0;

    // Fills the Qt connection from the alias and the effective credentials.
    // Throws DbError(Connection) when the alias cannot be served.
    virtual void configure(QSqlDatabase& db, const AliasDefinition& alias, const QString& user,
                           const QString& password) const = 0;
    // Runs once right after the connection opened: session settings, checks,
    // attachments. Throws DbError(Connection) to refuse the connection.
    virtual void prepareSession(Connection& connection) const = 0;

    // The value as the engine should receive it (dates and times in the
    // engine's one form; everything else unchanged).
    virtual QVariant toBindValue(const QVariant& value) const = 0;

    // Whether the error says the connection itself broke (killed, timed out,
    // server gone), so that nothing more can run on it.
    virtual bool connectionLost(const QSqlError& error) const;
    // Whether the session of an open connection still lives (a server may end
    // it while it is idle). True where the engine has no sessions.
    virtual bool sessionAlive(const QSqlDatabase& db) const;

    // The declared columns of a table; an empty TableInfo when it does not exist.
    virtual TableInfo readTable(Connection& connection, const QString& table) const = 0;

    // SELECT text returning the first row of a table in the given order.
    virtual QString selectFirst(const QString& table, const QString& orderBy) const;

    // A condition true when column equals the parameter exactly: letter case,
    // accents and trailing blanks count. The parameter may appear twice.
    virtual QString exactEquals(const QString& column, const QString& parameter) const;

    // The statement that loads a file of rows into table (see BulkLoad for
    // the file's form): columns in the file's order, then assignments
    // ("IAT = 'T'") of the program's own literals. Empty when the engine has
    // no bulk loader.
    virtual QString bulkLoadStatement(const QString& file, const QString& table, const QStringList& columns,
                                      const QStringList& assignments) const;

    // Tries, without waiting, to take the installation's lock on the open
    // connection's database. Throws DbError when the engine cannot be asked.
    virtual LockAttempt lockInstallation(const Connection& connection) const = 0;
};

// The dialect for an alias file driver name. Throws DbError(Connection) for a
// driver this build does not serve.
std::unique_ptr<Dialect> makeDialect(const QString& driver);

}  // namespace zelvar::store

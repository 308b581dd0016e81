#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "store/alias_file.h"
#include "store/catalogue.h"
#include "store/instance_lock.h"

namespace zelvar::store {

class Connection;

// A fixed-width text without the blanks the engine padded it with.
QString withoutPadding(QString text);
// A fetched value as the program reads it: without the engine's padding
// when padded (Dialect::paddedColumns) names its column.
QVariant unpadded(QVariant value, const QList<bool>& padded, int column);

// What differs between engines: how a connection is configured and checked,
// how values bind, how the catalogue is read. One implementation per engine
// folder (sqlite/, mysql/, ...).
class Dialect {
public:
    virtual ~Dialect() = default;

    // The alias file's driver name: SQLITE, MYSQL, INTERBASE, ODBC.
    virtual QString name() const = 0;
    // The Qt driver that serves the engine.
    virtual QString qtDriver() const = 0;

    // Where the engine finds the alias's database: a file engine reads a
    // relative path from the alias file's folder; a server takes the name as
    // it stands.
    virtual QString databaseLocation(const AliasDefinition& alias) const;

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

    // Whether a text value goes into the statement as a literal
    // (textLiteral()) instead of bound, for a driver that binds text wrongly.
    // Every other value stays bound.
    virtual bool writesTextAsLiterals() const { return false; }
    // The text as a literal the engine reads back exactly; single quotes
    // doubled by default.
    virtual QString textLiteral(const QString& text) const;

    // Which columns of a result come back padded with blanks (fixed-width
    // texts), which readers take without the padding; none by default.
    virtual QList<bool> paddedColumns(const QSqlRecord&) const { return {}; }

    // Whether the error says the connection itself broke (killed, timed out,
    // server gone), so that nothing more can run on it.
    virtual bool connectionLost(const QSqlError& error) const;
    // Whether the session of an open connection still lives (a server may end
    // it while it is idle). True where the engine has no sessions.
    virtual bool sessionAlive(const QSqlDatabase& db) const;
    // Why no row of the table can be written, naming it; empty when rows can
    // be (or when only the write itself would tell).
    virtual QString tableWriteRefusal(const QString&) const { return {}; }
    // Creates a table from its CREATE TABLE statement (in this dialect's
    // types). Throws DbError.
    virtual void createTable(Connection& connection, const QString& statement) const;
    // The text a failed statement's error gives the user.
    virtual QString failureText(const QSqlError& error) const { return error.text(); }

    // The declared columns of a table; an empty TableInfo when it does not exist.
    virtual TableInfo readTable(Connection& connection, const QString& table) const = 0;

    // SELECT text returning the first row of a table in the given order.
    virtual QString selectFirst(const QString& table, const QString& orderBy) const;
    // The clause that ends a SELECT after its ORDER BY so that it returns at
    // most rows rows.
    virtual QString rowLimit(int rows) const { return QStringLiteral("LIMIT %1").arg(rows); }
    // Whether a prepared statement may run again after the transaction it
    // last ran in ended; if not, it is prepared again.
    virtual bool statementsOutliveTransactions() const { return true; }
    // The marker a statement sends for a parameter bound to value: "?" unless
    // the engine must be told more of it.
    virtual QString parameterMarker(const QVariant&) const { return QStringLiteral("?"); }
    // The most rows one INSERT may give in its VALUES list.
    virtual int maxRowsPerInsert() const { return 1000; }
    // The most values a statement binds (a batch's rows times its columns).
    virtual int maxBoundValues() const { return 20000; }
    // Column types for the tables the program creates itself: a date with its
    // time, a double, and an integer key the engine numbers.
    virtual QString dateTimeType() const { return QStringLiteral("DATETIME"); }
    virtual QString doubleType() const { return QStringLiteral("DOUBLE"); }
    virtual QString autoNumberedKey() const {
        return QStringLiteral("INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY");
    }

    // A condition true when column equals the parameter exactly: letter case,
    // accents and trailing blanks count. The parameter may appear twice.
    virtual QString exactEquals(const QString& column, const QString& parameter) const;
    // The same condition between two text columns.
    virtual QString exactlyEqualColumns(const QString& left, const QString& right) const;
    // Whether the engine keeps tables private to a session (CREATE TEMPORARY
    // TABLE, gone when the session ends) and changes a table from the rows of
    // one in a single statement (UPDATE T JOIN S ON ... SET ...), so that
    // thousands of rows change in one round trip, all or none.
    virtual bool updatesJoinedToSessionTables() const { return false; }

    // The statement that loads a file of rows into table (see BulkLoad for
    // the file's form): columns in the file's order, then assignments
    // ("IAT = 'T'") of the program's own literals. Empty when the engine has
    // no bulk loader.
    virtual QString bulkLoadStatement(const QString& file, const QString& table, const QStringList& columns,
                                      const QStringList& assignments) const;
    // One field of a load file as a second load into another table reads it:
    // the column it fills (empty: the field is skipped), cut first to width
    // characters when width > 0.
    struct ReloadField {
        QString column;
        int width = 0;
    };
    // The statement that loads a file of rows again, into another table: one
    // entry of fields per field of the file, then assignments of the program's
    // own literals. Empty when the engine has no bulk loader.
    virtual QString bulkReloadStatement(const QString& file, const QString& table,
                                        const QList<ReloadField>& fields,
                                        const QStringList& assignments) const;

    // The first warning the last statement on the connection left (notes,
    // such as a rounded decimal, do not count); empty when none, or where the
    // engine keeps no warnings.
    virtual QString lastWarning(Connection& connection) const;

    // Whether statements on the open connection reach the database of alias
    // other under the name schema (schema.Table), as the point of sale reaches
    // the counter as mini: the same server, or a file attached under that name.
    virtual bool reachesAs(Connection& connection, const AliasDefinition& other, const QString& schema) const;

    // Whether a date-and-time column keeps the milliseconds of what is stored.
    virtual bool keepsMilliseconds() const { return false; }
    // A stamp with its milliseconds as this engine binds it to compare or
    // store it exactly; whole seconds where the engine keeps no more.
    virtual QVariant stampValue(const QDateTime& stamp) const;
    // What follows the column list of a CREATE TABLE of the program's own
    // tables (storage engine, character set); empty by default.
    virtual QString tableOptions() const { return {}; }

    // Makes the session keep an explicit 0 in a key the engine numbers (an
    // engine may take it for "the next number") and returns what gives the
    // session its own mode back; nothing where 0 is kept anyway.
    virtual std::function<void()> keepExplicitZeroKeys(Connection& connection) const {
        (void)connection;
        return {};
    }

    // Making a transaction hold rows against other writers until it ends:
    // the clause a SELECT takes to lock the rows it reads (" FOR UPDATE"), or,
    // where the engine has no row locks, a statement run before the read that
    // makes the transaction the database's only writer. Either may be empty.
    virtual QString lockingReadClause() const { return {}; }
    virtual QString writerLockStatement(const QString& table, const QString& column) const;

    // Tries, without waiting, to take the installation's lock on the open
    // connection's database. Throws DbError when the engine cannot be asked.
    virtual LockAttempt lockInstallation(const Connection& connection) const = 0;
};

// The dialect for an alias file driver name. Throws DbError(Connection) for a
// driver this build does not serve.
std::unique_ptr<Dialect> makeDialect(const QString& driver);

}  // namespace zelvar::store

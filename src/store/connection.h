#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "store/catalogue.h"
#include "store/dialect.h"
#include "store/error.h"

namespace zelvar::store {

// A named connection to one database, reached through an alias of the alias
// file (or, with no alias, a bare driver name) and a list of NAME=value
// parameters, as the installation configures it.
//
// A connection that does not keep itself open closes when its last user (a
// query, a table, a transaction or a ConnectionUse) goes away, and opens again
// when the next one needs it.
//
// Not thread-safe: a connection belongs to the thread that uses it.
class Connection {
public:
    Connection(QString databaseName, bool keepConnection);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The name the installation gives this database (Confeccao, PAF, ...).
    const QString& databaseName() const { return databaseName_; }
    bool keepsConnection() const { return keep_; }

    // Configuration; takes effect at the next open.
    // The alias file the aliases are read from (none by default).
    void setAliasFile(AliasFile file) { aliasFile_ = std::move(file); }
    const AliasFile& aliasFile() const { return aliasFile_; }
    void setAlias(const QString& alias) { alias_ = alias; }
    const QString& alias() const { return alias_; }
    // The driver used when no alias is set (as "STANDARD" for a local folder).
    void setDriver(const QString& driver) { driver_ = driver; }
    const QString& driver() const { return driver_; }
    void setParams(const QStringList& params) { params_ = params; }
    const QStringList& params() const { return params_; }
    // The value of parameter NAME (letter case ignored), or empty.
    QString param(const QString& name) const;
    // The alias of the counter database that a SQLite connection attaches as
    // "mini", so that queries naming mini.Table run as on a server.
    void setCounterAlias(const QString& alias) { counterAlias_ = alias; }
    const QString& counterAlias() const { return counterAlias_; }
    // Lets a SQLite connection create its file (only for building installations).
    void setCreateIfMissing(bool create) { createIfMissing_ = create; }
    bool createIfMissing() const { return createIfMissing_; }

    // A new, closed connection to the same database, configured as this one
    // (alias file, alias, driver, parameters, statement hook, simulated writes): for work on another
    // thread, which must open, use and destroy it.
    std::unique_ptr<Connection> twin() const;

    // Opens the connection; does nothing when open. Throws DbError(Connection)
    // with a message naming the database and alias; leaves the connection closed.
    // Opens a lost connection again only when nothing uses it.
    void open();
    void close();
    // False once the connection is lost.
    bool isOpen() const;

    // A connection the engine reported broken (killed, timed out, server
    // gone) is lost: it never opens again by itself, so the statements of a
    // transaction never move to a new session; every use fails until
    // closeIfLost() or open() (the cycle calls closeIfLost() at every tick).
    bool isLost() const { return lost_; }
    // Closes a lost connection that nothing uses, so that the next use opens
    // it; an open one that nothing uses is asked first whether its session
    // still lives.
    void closeIfLost();
    // The error to throw for a failed statement (or fetch, begin, commit):
    // kind Connection, and the connection lost, when the engine says the
    // connection broke; otherwise kind otherwise.
    DbError failure(const QSqlError& error, const QString& statement,
                    ErrorKind otherwise = ErrorKind::Statement);
    // An error of this database: its message begins with the database's name
    // (Confeccao, PAF, Balcao, PAF2), so that whoever reads it knows where.
    DbError error(ErrorKind kind, const QString& message, const QString& statement = {}) const;

    // The open Qt connection. Throws when closed.
    QSqlDatabase database() const;
    // The engine dialect; valid while open.
    const Dialect& dialect() const;
    // The alias definition in use; valid while open.
    const AliasDefinition& aliasDefinition() const { return aliasDefinition_; }

    // The declared columns of a table, read once per table and kept until the
    // connection opens again or forgetCatalogue(); copy it to keep it longer.
    // Throws DbError(Statement) when the table does not exist.
    const TableInfo& table(const QString& name);
    // Forgets what was read of the catalogue (after schema changes).
    void forgetCatalogue() { catalogue_.clear(); }

    // Runs before every statement of this connection (queries, and the begin
    // and commit of transactions) with the statement's text; an exception it
    // throws fails that statement. None by default; fault-injection tests use
    // it to make a connection fail after a number of statements.
    void setStatementHook(std::function<void(const QString&)> hook) { statementHook_ = std::move(hook); }
    void beforeStatement(const QString& sql) const;

    // A connection that simulates its writes sends none of them: a Query or a
    // PositionalStatement that would write counts the rows it would touch
    // instead (see simulated_write.h) and reports them as affected; any other
    // way a write could take fails. Reads, transactions and row locks go to
    // the engine as usual. For the dry run of a cycle.
    // Ending the simulation forgets every simulated insert kept.
    void setSimulatesWrites(bool simulates);
    bool simulatesWrites() const { return simulatesWrites_; }
    // While writes are simulated, the rows simulated inserts would have added
    // to a table are kept (those columns of them, in that order), so that a
    // later step can count what an earlier one would have written.
    void keepSimulatedInserts(const QString& table, const QStringList& columns);
    // An insert of rows (flattened, one value per column) was simulated.
    void noteSimulatedInsert(const QString& table, const QStringList& columns, const QVariantList& values);
    // The rows kept for the table, one value per kept column; none unless
    // writes are simulated.
    QList<QVariantList> simulatedInserts(const QString& table) const;

    // Whether bulk loads work on this connection (see BulkLoad): unknown until
    // asked, forgotten when the connection opens again.
    std::optional<bool> bulkLoads() const {
        return simulatesWrites_ ? std::optional<bool>(false) : bulkLoads_;
    }
    void setBulkLoads(bool works) { bulkLoads_ = works; }

    // How many transactions of this connection have ended (committed or
    // rolled back). Where the dialect says that a prepared statement is tied
    // to the transaction it last ran in, statements prepare again once it grows.
    quint64 transactionsEnded() const { return transactionsEnded_; }
    void noteTransactionEnded() { ++transactionsEnded_; }

    // Users keep a connection open; see the class comment.
    void acquire();
    void release();

private:
    QString describe() const;
    DbError lostError() const;

    QString databaseName_;
    bool keep_;
    AliasFile aliasFile_;
    QString alias_;
    QString driver_;
    QStringList params_;
    QString counterAlias_;
    bool createIfMissing_ = false;
    QString qtName_;
    AliasDefinition aliasDefinition_;
    std::unique_ptr<Dialect> dialect_;
    QHash<QString, TableInfo> catalogue_;
    std::function<void(const QString&)> statementHook_;
    std::optional<bool> bulkLoads_;
    int users_ = 0;
    bool lost_ = false;
    bool simulatesWrites_ = false;
    struct KeptInserts {
        QStringList columns;
        QList<QVariantList> rows;
    };
    QHash<QString, KeptInserts> keptInserts_;  // by table, in lower case
    quint64 transactionsEnded_ = 0;
};

// Keeps a connection open for its lifetime, opening it when needed.
class ConnectionUse {
public:
    explicit ConnectionUse(Connection& connection) : connection_(&connection) { connection_->acquire(); }
    ~ConnectionUse() { connection_->release(); }
    ConnectionUse(const ConnectionUse&) = delete;
    ConnectionUse& operator=(const ConnectionUse&) = delete;

private:
    Connection* connection_;
};

}  // namespace zelvar::store

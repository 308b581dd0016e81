/*
 * Manages one database session through Qt's registry of named connections. open() builds an alias
 * definition from the alias file, or from the driver and parameters, picks a dialect and registers
 * a Qt connection under a fresh name; close() unregisters it. acquire() and release() count users,
 * and a connection that does not keep itself open closes when that count falls to zero. failure()
 * or closeIfLost() marks a broken session lost; every use then throws until nothing holds the
 * connection. Each open forgets the cached catalogue and the bulk-load answer.
 */
#include "store/connection.h"

#include <QAtomicInt>
#include <QSqlError>
#include <algorithm>

#include "store/error.h"
#include "store/simulated_write.h"

namespace zelvar::store {

namespace {

// Qt keys connections by name across the whole process, so each open takes a new name. The atomic
// counter keeps names distinct for twins opened on other threads: Confeccao gives
// zelvar-Confeccao-0, then zelvar-Confeccao-1.
QString nextQtConnectionName(const QString& databaseName) {
    static QAtomicInt counter;
    return QStringLiteral("zelvar-%1-%2").arg(databaseName).arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

Connection::Connection(QString databaseName, bool keepConnection)
    : databaseName_(std::move(databaseName)), keep_(keepConnection) {}

Connection::~Connection() {
    close();
}

// Only configuration is copied. createIfMissing_, the dialect, the catalogue, the user count and
// the lost state are left out, so the twin starts closed.
std::unique_ptr<Connection> Connection::twin() const {
    auto twin = std::make_unique<Connection>(databaseName_, keep_);
    twin->aliasFile_ = aliasFile_;
    twin->alias_ = alias_;
    twin->driver_ = driver_;
    twin->params_ = params_;
    twin->counterAlias_ = counterAlias_;
    twin->statementHook_ = statementHook_;
    twin->simulatesWrites_ = simulatesWrites_;
    return twin;
}

// An entry with no '=', or with '=' first, is skipped. The name is trimmed and the value is not,
// and the first matching entry wins: " Path =/data" gives "/data".
QString Connection::param(const QString& name) const {
    for (const QString& entry : params_) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals > 0 && entry.left(equals).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return entry.mid(equals + 1);
    }
    return {};
}

QString Connection::describe() const {
    if (alias_.isEmpty())
        return QStringLiteral("%1 (driver %2)").arg(databaseName_, driver_);
    return QStringLiteral("%1 (alias %2)").arg(databaseName_, alias_);
}

void Connection::open() {
    if (isOpen())
        return;
    // A lost connection that users still hold must not reopen, or the rest of a transaction would
    // run on a new session.
    if (lost_) {
        if (users_ > 0)
            throw lostError();
        lost_ = false;
    }
    // Drops any Qt registration left by a session that closed or was lost without close().
    close();
    try {
        AliasDefinition definition;
        if (alias_.isEmpty()) {
            definition.name = databaseName_;
            definition.driver = driver_.toUpper();
            definition.database = param(QStringLiteral("PATH"));
        } else {
            definition = aliasFile_.find(alias_);
        }
        // A SERVER NAME parameter overrides the alias's server. The alias's user name and password
        // win over the parameters only when the alias defines them.
        const QString serverName = param(QStringLiteral("SERVER NAME")).trimmed();
        if (!serverName.isEmpty())
            definition.serverName = serverName;
        std::unique_ptr<Dialect> dialect = makeDialect(definition.driver);
        definition.database = dialect->databaseLocation(definition);
        const QString user =
            definition.hasUserName ? definition.userName : param(QStringLiteral("USER NAME"));
        const QString password =
            definition.hasPassword ? definition.password : param(QStringLiteral("PASSWORD"));

        qtName_ = nextQtConnectionName(databaseName_);
        QSqlDatabase db = QSqlDatabase::addDatabase(dialect->qtDriver(), qtName_);
        // The definition and dialect are stored before configure and open, so that prepareSession,
        // which is given this connection, finds them.
        aliasDefinition_ = definition;
        dialect_ = std::move(dialect);
        dialect_->configure(db, definition, user, password);
        if (!db.open())
            throw DbError(ErrorKind::Connection, db.lastError().text());
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        // A new session may meet a changed schema or changed server settings, so the cached
        // columns and the bulk-load answer are dropped.
        catalogue_.clear();
        bulkLoads_.reset();
        dialect_->prepareSession(*this);
    } catch (const DbError& e) {
        close();
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("Falha ao abrir %1: %2").arg(describe(), e.message()), e.statement());
    }
}

void Connection::close() {
    if (qtName_.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(qtName_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(qtName_);
    qtName_.clear();
}

bool Connection::isOpen() const {
    return !lost_ && !qtName_.isEmpty() && QSqlDatabase::database(qtName_, false).isOpen();
}

void Connection::closeIfLost() {
    // A connection in use is left alone even when lost, so its users see the failure rather than a
    // silent new session.
    if (users_ > 0)
        return;
    // A session the server ended while nothing used it (a restart, a kill)
    // is found here rather than by the next step's first statement.
    if (!lost_ && !qtName_.isEmpty() && dialect_ &&
        !dialect_->sessionAlive(QSqlDatabase::database(qtName_, false)))
        lost_ = true;
    if (!lost_)
        return;
    close();
    // Clearing the mark lets the next acquire() open a fresh session.
    lost_ = false;
}

DbError Connection::lostError() const {
    return DbError(ErrorKind::Connection,
                   QStringLiteral("A conexão com %1 foi perdida; ela será aberta de novo no próximo ciclo")
                       .arg(describe()));
}

// An already lost connection gives the lost error without asking the engine. A newly broken one
// becomes lost, and its message joins the lost notice to the engine's text.
DbError Connection::failure(const QSqlError& error, const QString& statement, ErrorKind otherwise) {
    if (lost_)
        return lostError();
    if (dialect_ && dialect_->connectionLost(error)) {
        lost_ = true;
        return DbError(ErrorKind::Connection,
                       QStringLiteral("%1: %2").arg(lostError().message(), error.text()), statement);
    }
    return this->error(otherwise, dialect_ ? dialect_->failureText(error) : error.text(), statement);
}

DbError Connection::error(ErrorKind kind, const QString& message, const QString& statement) const {
    return DbError(kind, QStringLiteral("%1: %2").arg(databaseName_, message), statement);
}

QSqlDatabase Connection::database() const {
    if (lost_)
        throw lostError();
    if (!isOpen())
        throw DbError(ErrorKind::Connection, QStringLiteral("Banco %1 não está aberto").arg(describe()));
    return QSqlDatabase::database(qtName_, false);
}

const Dialect& Connection::dialect() const {
    if (!dialect_)
        throw DbError(ErrorKind::Connection, QStringLiteral("Banco %1 não está aberto").arg(describe()));
    return *dialect_;
}

void Connection::beforeStatement(const QString& sql) const {
    // Simulation is checked before the hook, so a refused write never reaches the hook.
    if (simulatesWrites_ && writesData(sql))
        throw error(ErrorKind::Statement, QStringLiteral("simulação: nenhuma gravação é enviada"), sql);
    if (statementHook_)
        statementHook_(sql);
}

void Connection::setSimulatesWrites(bool simulates) {
    simulatesWrites_ = simulates;
    if (!simulates)
        keptInserts_.clear();
}

void Connection::keepSimulatedInserts(const QString& table, const QStringList& columns) {
    // Calling this again for the same table starts its rows over with the new columns.
    keptInserts_.insert(table.toLower(), {columns, {}});
}

void Connection::noteSimulatedInsert(const QString& table, const QStringList& columns,
                                     const QVariantList& values) {
    const auto kept = keptInserts_.find(table.toLower());
    if (kept == keptInserts_.end() || columns.isEmpty())
        return;
    // positions maps each kept column to its index among the insert's columns; -1, where the
    // insert lacks that column, yields a null value.
    QList<qsizetype> positions;
    for (const QString& column : kept->columns) {
        const auto found = std::find_if(columns.begin(), columns.end(), [&column](const QString& name) {
            return name.compare(column, Qt::CaseInsensitive) == 0;
        });
        positions << (found == columns.end() ? -1 : found - columns.begin());
    }
    // values holds whole rows one after another, and a trailing partial row is dropped: 2 columns
    // and 5 values give 2 rows.
    for (qsizetype first = 0; first + columns.size() <= values.size(); first += columns.size()) {
        QVariantList row;
        for (const qsizetype position : positions)
            row << (position < 0 ? QVariant() : values.at(first + position));
        kept->rows.append(std::move(row));
    }
}

QList<QVariantList> Connection::simulatedInserts(const QString& table) const {
    if (!simulatesWrites_)
        return {};
    return keptInserts_.value(table.toLower()).rows;
}

const TableInfo& Connection::table(const QString& name) {
    // The cache key is the name in lower case, so "Produto" and "produto" share one entry. A
    // missing table is not cached, so it is read again at each call.
    const QString key = name.toLower();
    auto found = catalogue_.constFind(key);
    if (found != catalogue_.constEnd())
        return *found;
    // Holds the connection open while the catalogue is read, opening it if needed.
    ConnectionUse use(*this);
    TableInfo info = dialect().readTable(*this, name);
    if (!info.exists())
        throw DbError(ErrorKind::Statement,
                      QStringLiteral("Tabela %1 não existe em %2").arg(name, describe()));
    return *catalogue_.insert(key, std::move(info));
}

// Opens the connection on first use; a lost connection takes no new users until closeIfLost()
// clears the mark.
void Connection::acquire() {
    if (lost_)
        throw lostError();
    if (!isOpen())
        open();
    ++users_;
}

void Connection::release() {
    // A release with no users is ignored, and a connection that keeps itself open stays open with
    // none.
    if (users_ > 0 && --users_ == 0 && !keep_)
        close();
}

}  // namespace zelvar::store

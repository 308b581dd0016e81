#include "store/odbc/odbc_dialect.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include "store/connection.h"
#include "store/dates.h"
#include "store/error.h"
#include "store/mysql/mysql_dialect.h"
#include "store/odbc/connection_string.h"
#include "store/sql_helpers.h"

namespace zelvar::store {

namespace {

// Seconds the driver waits for the server to accept a login, unless the
// alias sets its own.
constexpr int kLoginTimeout = 10;

// The ODBC types of fixed-width text (SQL_CHAR, SQL_WCHAR), which SQL Server
// returns padded with blanks.
constexpr int kFixedText = 1;
constexpr int kFixedWideText = -8;

using Server = OdbcDialect::Server;

// Qt's driver knows SQL Server by the DBMS name the ODBC driver gives (the
// name the server gave at login); MariaDB's own ODBC driver gives one Qt does
// not know. Otherwise the server's version says, which both servers give as
// @@VERSION.
Server serverOf(Connection& connection) {
    switch (connection.database().driver()->dbmsType()) {
        case QSqlDriver::MSSqlServer:
            return Server::SqlServer;
        case QSqlDriver::MySqlServer:
            return Server::MariaDb;
        default:
            break;
    }
    QString version;
    try {
        QSqlQuery query = runRaw(connection, QStringLiteral("SELECT @@VERSION"));
        if (query.next())
            version = query.value(0).toString();
    } catch (const DbError&) {
    }
    if (version.contains(u"MariaDB", Qt::CaseInsensitive))
        return Server::MariaDb;
    if (version.contains(u"SQL Server", Qt::CaseInsensitive))
        return Server::SqlServer;
    return Server::Unknown;
}

// MariaDB's driver counts the rows an update changed unless its OPTION has
// the bit 2 (FOUND_ROWS); SQL Server and the other engines count the rows it
// matched, which the steps rely on.
bool countsMatchedRows(const QString& connectionString) {
    static const QRegularExpression option(QStringLiteral("(?:^|;)\\s*OPTION\\s*=\\s*\\{?(\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = option.match(connectionString);
    return found.hasMatch() && (found.captured(1).toLongLong() & 2) != 0;
}

void prepareSessionOnMariaDb(Connection& connection) {
    if (!countsMatchedRows(connection.database().databaseName())) {
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("o driver ODBC do MariaDB conta só as linhas que uma atualização mudou; "
                                     "acrescente OPTION=2 a ODBC OPTIONS no alias (as linhas encontradas)"));
    }
    // Literals keep their backslashes, as on SQL Server.
    runRaw(connection,
           QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    prepareMariaDbSession(connection);
}

// The schema the program's unqualified table names reach.
QString ownSchema(Server server) {
    return server == Server::SqlServer ? QStringLiteral("SCHEMA_NAME()") : QStringLiteral("DATABASE()");
}

QString identityColumn(Server server) {
    return server == Server::SqlServer
               ? QStringLiteral(
                     "COLUMNPROPERTY(OBJECT_ID(QUOTENAME(TABLE_SCHEMA) + '.' + "
                     "QUOTENAME(TABLE_NAME)), COLUMN_NAME, 'IsIdentity')")
               : QStringLiteral("CASE WHEN EXTRA LIKE '%auto_increment%' THEN 1 ELSE 0 END");
}

bool isWidthText(const QString& dataType) {
    static const QStringList types{QStringLiteral("CHAR"), QStringLiteral("VARCHAR"), QStringLiteral("NCHAR"),
                                   QStringLiteral("NVARCHAR")};
    return types.contains(dataType);
}

bool isLongText(const QString& dataType) {
    return dataType.endsWith(u"TEXT");
}

QString declaredType(const QString& dataType, int width, const QVariant& precision, const QVariant& scale) {
    if (isWidthText(dataType) && width > 0)
        return QStringLiteral("%1(%2)").arg(dataType).arg(width);
    if ((dataType == u"DECIMAL" || dataType == u"NUMERIC") && !precision.isNull())
        return QStringLiteral("%1(%2,%3)").arg(dataType).arg(precision.toInt()).arg(scale.toInt());
    return dataType;
}

QStringList primaryKeyColumns(Connection& connection, Server server, const QString& table) {
    QSqlQuery keys =
        runRaw(connection,
               QStringLiteral(
                   "SELECT k.COLUMN_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS c "
                   "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON k.CONSTRAINT_SCHEMA = c.CONSTRAINT_SCHEMA "
                   "AND k.CONSTRAINT_NAME = c.CONSTRAINT_NAME AND k.TABLE_NAME = c.TABLE_NAME "
                   "WHERE c.CONSTRAINT_TYPE = 'PRIMARY KEY' AND c.TABLE_SCHEMA = %1 "
                   "AND UPPER(c.TABLE_NAME) = UPPER(?) ORDER BY k.ORDINAL_POSITION")
                   .arg(ownSchema(server)),
               {table});
    QStringList names;
    while (keys.next())
        names << keys.value(0).toString();
    if (keys.lastError().isValid())
        throw connection.failure(keys.lastError(), keys.lastQuery());
    return names;
}

}  // namespace

void OdbcDialect::configure(QSqlDatabase& db, const AliasDefinition& alias, const QString& user,
                            const QString& password) const {
    // The credentials go braced into the connection string: Qt's driver
    // would append them unbraced.
    db.setDatabaseName(odbcConnectionString(alias, user, password));
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1")
                             .arg(alias.connectTimeout > 0 ? alias.connectTimeout : kLoginTimeout));
}

void OdbcDialect::prepareSession(Connection& connection) const {
    server_ = serverOf(connection);
    if (server_ == Server::Unknown) {
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("o servidor da conexão ODBC não é SQL Server nem MariaDB; uma "
                                     "retaguarda por ODBC é um banco SQL Server"));
    }
    if (server_ == Server::MariaDb)
        prepareSessionOnMariaDb(connection);
}

// Stamps are compared to the second; a fraction the column cannot keep could
// also be refused by the driver.
QVariant OdbcDialect::toBindValue(const QVariant& value) const {
    if (value.typeId() == QMetaType::QDateTime)
        return dates::toSecond(value.toDateTime());
    return value;
}

QString OdbcDialect::textLiteral(const QString& text) const {
    if (text.contains(QChar(0)))
        throw DbError(ErrorKind::Data, QStringLiteral("um texto com o caractere nulo não pode ser gravado"));
    const QString quoted = Dialect::textLiteral(text);
    return server_ == Server::SqlServer ? u'N' + quoted : quoted;
}

QList<bool> OdbcDialect::paddedColumns(const QSqlRecord& header) const {
    QList<bool> padded(header.count(), false);
    for (int i = 0; i < header.count(); ++i) {
        const int type = header.field(i).typeID();
        padded[i] = type == kFixedText || type == kFixedWideText;
    }
    return padded;
}

bool OdbcDialect::connectionLost(const QSqlError& error) const {
    // MariaDB: server gone, connection lost, lost during the handshake,
    // killed, shutting down, idle too long. SQL Server through FreeTDS: read
    // or write failed, end of the stream, timed out, the session dead; the
    // session killed; the server shutting down.
    static const QStringList lost{QStringLiteral("2006"),  QStringLiteral("2013"),  QStringLiteral("2055"),
                                  QStringLiteral("1927"),  QStringLiteral("1053"),  QStringLiteral("4031"),
                                  QStringLiteral("20004"), QStringLiteral("20006"), QStringLiteral("20017"),
                                  QStringLiteral("20003"), QStringLiteral("20047"), QStringLiteral("596"),
                                  QStringLiteral("6005")};
    if (lost.contains(error.nativeErrorCode()))
        return true;
    return error.databaseText().contains(QStringLiteral("Communication link failure"), Qt::CaseInsensitive);
}

// The driver keeps no state of its own that says so: the server is asked.
bool OdbcDialect::sessionAlive(const QSqlDatabase& db) const {
    if (!db.isOpen())
        return false;
    QSqlQuery probe(db);
    return probe.exec(QStringLiteral("SELECT 1")) && probe.next();
}

TableInfo OdbcDialect::readTable(Connection& connection, const QString& table) const {
    QSqlQuery columns = runRaw(
        connection,
        QStringLiteral("SELECT COLUMN_NAME, UPPER(DATA_TYPE), CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, "
                       "NUMERIC_SCALE, %1 FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = %2 "
                       "AND UPPER(TABLE_NAME) = UPPER(?) ORDER BY ORDINAL_POSITION")
            .arg(identityColumn(server_), ownSchema(server_)),
        {table});
    QList<ColumnInfo> list;
    while (columns.next()) {
        ColumnInfo c;
        c.name = columns.value(0).toString();
        const QString dataType = columns.value(1).toString();
        // Characters on both servers; -1 is SQL Server's (MAX).
        const int length = columns.value(2).toInt();
        c.text = isWidthText(dataType) || isLongText(dataType);
        c.width = isWidthText(dataType) && length > 0 ? length : 0;
        c.type = declaredType(dataType, c.width, columns.value(3), columns.value(4));
        c.autoIncrement = columns.value(5).toInt() == 1;
        list.append(c);
    }
    if (columns.lastError().isValid())
        throw connection.failure(columns.lastError(), columns.lastQuery());
    if (list.isEmpty())
        return {};
    const QStringList keys = primaryKeyColumns(connection, server_, table);
    for (ColumnInfo& c : list)
        c.primaryKey = keys.contains(c.name, Qt::CaseInsensitive);
    return TableInfo(table, list);
}

QString OdbcDialect::selectFirst(const QString& table, const QString& orderBy) const {
    if (server_ == Server::SqlServer)
        return QStringLiteral("SELECT TOP 1 * FROM %1 ORDER BY %2").arg(table, orderBy);
    return Dialect::selectFirst(table, orderBy);
}

// Both servers' usual collations ignore letter case and trailing blanks (and
// MariaDB's accents); the first comparison still lets an index serve the
// lookup. On SQL Server the appended character makes trailing blanks count.
QString OdbcDialect::exactEquals(const QString& column, const QString& parameter) const {
    if (server_ == Server::SqlServer) {
        return QStringLiteral("(%1 = :%2 AND (%1 + N'|') COLLATE Latin1_General_BIN2 = :%2 + N'|')")
            .arg(column, parameter);
    }
    return QStringLiteral("(%1 = :%2 AND BINARY %1 = :%2)").arg(column, parameter);
}

QString OdbcDialect::exactlyEqualColumns(const QString& left, const QString& right) const {
    if (server_ == Server::SqlServer) {
        return QStringLiteral("(%1 = %2 AND (%1 + N'|') COLLATE Latin1_General_BIN2 = %2 + N'|')")
            .arg(left, right);
    }
    return QStringLiteral("(%1 = %2 AND BINARY %1 = %2)").arg(left, right);
}

QString OdbcDialect::tableOptions() const {
    return server_ == Server::MariaDb ? QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") : QString();
}

QString OdbcDialect::lockingReadClause() const {
    return server_ == Server::MariaDb ? QStringLiteral(" FOR UPDATE") : QString();
}

// SQL Server locks rows with hints after the table's name, not with a clause
// after the statement: an update of the first row locks it instead, until the
// transaction ends.
QString OdbcDialect::writerLockStatement(const QString& table, const QString& column) const {
    if (server_ != Server::SqlServer)
        return {};
    return QStringLiteral("UPDATE %1 SET %2 = %2 WHERE %2 = (SELECT MIN(%2) FROM %1)").arg(table, column);
}

LockAttempt OdbcDialect::lockInstallation(const Connection&) const {
    throw DbError(ErrorKind::Connection,
                  QStringLiteral("bloqueio da instalação não suportado numa retaguarda ODBC: ele fica no "
                                 "banco do PAF"));
}

QString OdbcDialect::rowLimit(int rows) const {
    if (server_ == Server::SqlServer)
        return QStringLiteral("OFFSET 0 ROWS FETCH NEXT %1 ROWS ONLY").arg(rows);
    return Dialect::rowLimit(rows);
}

int OdbcDialect::maxBoundValues() const {
    return server_ == Server::SqlServer ? 2000 : Dialect::maxBoundValues();
}

QString OdbcDialect::doubleType() const {
    return server_ == Server::SqlServer ? QStringLiteral("FLOAT") : Dialect::doubleType();
}

QString OdbcDialect::autoNumberedKey() const {
    return server_ == Server::SqlServer ? QStringLiteral("INTEGER IDENTITY(1,1) PRIMARY KEY")
                                        : Dialect::autoNumberedKey();
}

}  // namespace zelvar::store

#include "store/mysql/mysql_dialect.h"

#include <mysql.h>

#include <QSqlDriver>

#include "store/connection.h"
#include "store/error.h"
#include "store/mysql/client_library.h"
#include "store/mysql/driver_messages.h"
#include "store/query.h"
#include "store/sql_helpers.h"

namespace zelvar::store {

namespace {

// Seconds, unless the alias sets its own. A server on the store's network
// accepts a connection within a few seconds or is down. Reading waits longer
// than the server's own lock wait (innodb_lock_wait_timeout, 50 s), so a
// statement held by another session's lock fails with the server's clearer
// message first; a statement of this program that runs a minute has hung.
constexpr int kConnectTimeout = 10;
constexpr int kReadTimeout = 60;
constexpr int kWriteTimeout = 60;

constexpr int kDefaultPort = 3306;

QString serverHost(const AliasDefinition& alias) {
    return alias.host.isEmpty() ? QStringLiteral("127.0.0.1") : alias.host;
}

int serverPort(const AliasDefinition& alias) {
    return alias.port > 0 ? alias.port : kDefaultPort;
}

}  // namespace

void MysqlDialect::configure(QSqlDatabase& db, const AliasDefinition& alias, const QString& user,
                             const QString& password) const {
    if (!mysql_client::entryPointsInPlace()) {
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("este programa não exporta mysql_stmt_fetch: as datas lidas do servidor "
                                     "seriam inválidas com a biblioteca cliente 3.3.19"));
    }
    mysql_client::quietenDriverCleanupWarnings();
    db.setHostName(serverHost(alias));
    db.setPort(serverPort(alias));
    db.setDatabaseName(alias.database);
    db.setUserName(user);
    db.setPassword(password);
    // Never a reconnection by the client library: it would carry the rest of
    // a transaction into a new session, in autocommit; a lost connection
    // fails instead and the next tick opens it again. An update reports the
    // rows it matched, as the other engines do.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                        "MYSQL_OPT_WRITE_TIMEOUT=%3;MYSQL_OPT_RECONNECT=0;CLIENT_FOUND_ROWS")
                             .arg(alias.connectTimeout > 0 ? alias.connectTimeout : kConnectTimeout)
                             .arg(alias.readTimeout > 0 ? alias.readTimeout : kReadTimeout)
                             .arg(alias.writeTimeout > 0 ? alias.writeTimeout : kWriteTimeout));
}

// The client library counts the last statement's warnings and notes: none
// costs no round trip.
QString MysqlDialect::lastWarning(Connection& connection) const {
    const QVariant handle = connection.database().driver()->handle();
    if (qstrcmp(handle.typeName(), "MYSQL*") == 0 || qstrcmp(handle.typeName(), "st_mysql*") == 0) {
        MYSQL* mysql = *static_cast<MYSQL* const*>(handle.constData());
        if (mysql && mysql_warning_count(mysql) == 0)
            return {};
    }
    Query warnings(connection, QStringLiteral("SHOW WARNINGS"));
    warnings.exec();
    while (warnings.next()) {
        const Record row = warnings.record();
        if (row.text(QStringLiteral("Level")).compare(QStringLiteral("Note"), Qt::CaseInsensitive) != 0)
            return row.text(QStringLiteral("Message"));
    }
    return {};
}

// A schema on the same server: the server's name as the aliases give it (a
// host name in any letter case) and its port.
bool MysqlDialect::reachesAs(Connection& connection, const AliasDefinition& other,
                             const QString& schema) const {
    const AliasDefinition& own = connection.aliasDefinition();
    return other.driver == name() && other.database.compare(schema, Qt::CaseInsensitive) == 0 &&
           serverHost(other).toLower() == serverHost(own).toLower() && serverPort(other) == serverPort(own);
}

namespace {

// The client library's handle of an open connection; null when Qt's driver
// does not give it.
MYSQL* handleOf(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0)
        return nullptr;
    return *static_cast<MYSQL* const*>(handle.constData());
}

}  // namespace

// A ping, which never reconnects since the connection does not.
bool MysqlDialect::sessionAlive(const QSqlDatabase& db) const {
    if (!db.isOpen())
        return false;
    MYSQL* mysql = handleOf(db);
    return !mysql || mysql_ping(mysql) == 0;
}

bool MysqlDialect::connectionLost(const QSqlError& error) const {
    // Server gone, connection lost (a timeout too), lost during the
    // handshake, connection killed, server shutting down, idle too long.
    static const QStringList lost{QStringLiteral("2006"), QStringLiteral("2013"), QStringLiteral("2055"),
                                  QStringLiteral("1927"), QStringLiteral("1053"), QStringLiteral("4031")};
    return lost.contains(error.nativeErrorCode());
}

// Qt's driver asks for utf8mb4 as it connects; the session is set to it
// here only where it did not get it.
void MysqlDialect::prepareSession(Connection& connection) const {
    MYSQL* mysql = handleOf(connection.database());
    if (!mysql || qstrcmp(mysql_character_set_name(mysql), "utf8mb4") != 0)
        runRaw(connection, QStringLiteral("SET NAMES utf8mb4"));
    prepareMariaDbSession(connection);
}

void prepareMariaDbSession(Connection& connection) {
    // Each statement sees what others committed before it, as on the other
    // SQL servers of an installation.
    runRaw(connection, QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    QSqlQuery names = runRaw(connection, QStringLiteral("SELECT @@lower_case_table_names"));
    if (names.next() && names.value(0).toInt() == 0) {
        throw DbError(
            ErrorKind::Connection,
            QStringLiteral("o servidor distingue maiúsculas de minúsculas nos nomes de tabelas "
                           "(lower_case_table_names=0); configure lower_case_table_names=1 no servidor"));
    }
}

TableInfo MysqlDialect::readTable(Connection& connection, const QString& table) const {
    QSqlQuery columns =
        runRaw(connection,
               QStringLiteral("SELECT COLUMN_NAME, UPPER(COLUMN_TYPE), CHARACTER_MAXIMUM_LENGTH, "
                              "COLUMN_KEY, EXTRA, LOWER(DATA_TYPE) FROM information_schema.COLUMNS "
                              "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
                              "ORDER BY ORDINAL_POSITION"),
               {table.toLower()});
    QList<ColumnInfo> list;
    while (columns.next()) {
        ColumnInfo c;
        c.name = columns.value(0).toString();
        c.type = columns.value(1).toString();
        const QString dataType = columns.value(5).toString();
        c.text = dataType == u"char" || dataType == u"varchar";
        c.width = c.text ? columns.value(2).toInt() : 0;
        c.text = c.text || dataType.endsWith(u"text");
        c.primaryKey = columns.value(3).toString() == u"PRI";
        c.autoIncrement = columns.value(4).toString().contains(u"auto_increment", Qt::CaseInsensitive);
        list.append(c);
    }
    return list.isEmpty() ? TableInfo() : TableInfo(table, list);
}

// The loader's default format (fields split by tabs, rows by line feeds,
// backslash escapes, \N for null) does not depend on the session's SQL
// mode, unlike the same separators spelled in the statement.
QString MysqlDialect::bulkLoadStatement(const QString& file, const QString& table, const QStringList& columns,
                                        const QStringList& assignments) const {
    QString sql =
        QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE %2 CHARACTER SET utf8mb4").arg(file, table);
    if (!columns.isEmpty())
        sql += QStringLiteral(" (%1)").arg(columns.join(QStringLiteral(", ")));
    if (!assignments.isEmpty())
        sql += QStringLiteral(" SET %1").arg(assignments.join(QStringLiteral(", ")));
    return sql;
}

// A skipped field goes into a variable nobody reads; a field to cut goes
// through a variable of its own and SUBSTR, which counts characters and
// keeps NULL.
QString MysqlDialect::bulkReloadStatement(const QString& file, const QString& table,
                                          const QList<ReloadField>& fields,
                                          const QStringList& assignments) const {
    QStringList columns;
    QStringList cuts;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const ReloadField& field = fields.at(i);
        if (field.column.isEmpty()) {
            columns << QStringLiteral("@ignorado");
        } else if (field.width > 0) {
            const QString variable = QStringLiteral("@campo%1").arg(i);
            columns << variable;
            cuts << QStringLiteral("%1 = SUBSTR(%2, 1, %3)").arg(field.column, variable).arg(field.width);
        } else {
            columns << field.column;
        }
    }
    return bulkLoadStatement(file, table, columns, cuts + assignments);
}

std::function<void()> MysqlDialect::keepExplicitZeroKeys(Connection& connection) const {
    Query mode(connection, QStringLiteral("SELECT @@SESSION.sql_mode AS Modo"));
    mode.exec();
    const QString previous = mode.next() ? mode.text(QStringLiteral("Modo")) : QString();
    Query::execute(
        connection,
        QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO')"));
    return [&connection, previous] {
        Query::execute(connection, QStringLiteral("SET SESSION sql_mode = :Modo"),
                       {{QStringLiteral("Modo"), previous}});
    };
}

}  // namespace zelvar::store

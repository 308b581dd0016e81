#include "store/mysql/mysql_dialect.h"

#include "store/connection.h"
#include "store/error.h"
#include "store/mysql/client_library.h"
#include "store/sql_helpers.h"

namespace zelvar::store {

void MysqlDialect::configure(QSqlDatabase& db, const AliasDefinition& alias, const QString& user,
                             const QString& password) const {
    if (!mysql_client::entryPointsInPlace()) {
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("este programa não exporta mysql_stmt_fetch: as datas lidas do servidor "
                                     "seriam inválidas com a biblioteca cliente 3.3.19"));
    }
    db.setHostName(alias.host.isEmpty() ? QStringLiteral("127.0.0.1") : alias.host);
    db.setPort(alias.port > 0 ? alias.port : 3306);
    db.setDatabaseName(alias.database);
    db.setUserName(user);
    db.setPassword(password);
    // A server restarted under a long-lived connection is reached again by
    // itself; an update reports the rows it matched, as the other engines do.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_RECONNECT=1;CLIENT_FOUND_ROWS"));
}

void MysqlDialect::prepareSession(Connection& connection) const {
    const QSqlDatabase db = connection.database();
    runRaw(db, QStringLiteral("SET NAMES utf8mb4"));
    QSqlQuery names = runRaw(db, QStringLiteral("SELECT @@lower_case_table_names"));
    if (names.next() && names.value(0).toInt() == 0) {
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("o servidor distingue maiúsculas de minúsculas nos nomes de tabelas "
                                     "(lower_case_table_names=0); configure lower_case_table_names=1 no servidor"));
    }
}

TableInfo MysqlDialect::readTable(Connection& connection, const QString& table) const {
    QSqlQuery columns = runRaw(connection.database(),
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
    QString sql = QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE %2 CHARACTER SET utf8mb4").arg(file, table);
    if (!columns.isEmpty())
        sql += QStringLiteral(" (%1)").arg(columns.join(QStringLiteral(", ")));
    if (!assignments.isEmpty())
        sql += QStringLiteral(" SET %1").arg(assignments.join(QStringLiteral(", ")));
    return sql;
}

}  // namespace zelvar::store

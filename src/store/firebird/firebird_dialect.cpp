#include "store/firebird/firebird_dialect.h"

#include <QSqlField>
#include <iterator>

#include "store/connection.h"
#include "store/error.h"
#include "store/sql_helpers.h"

namespace zelvar::store {

namespace {

constexpr int kDefaultPort = 3050;

// The driver's type of a fixed-width text (SQL_TEXT); a VARCHAR keeps its blanks.
constexpr int kFixedText = 452;

// The server's type with its lowest bit, "may be NULL", cleared.
bool isFixedText(const QSqlField& field) {
    return (field.typeID() & ~1) == kFixedText;
}

int portNumber(const QString& text, const AliasDefinition& alias) {
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port <= 0 || port > 65535) {
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("Alias \"%1\": a porta \"%2\" de SERVER NAME não é um número")
                          .arg(alias.name, text));
    }
    return port;
}

// The declared type's name from the catalogue's numbers.
QString typeName(int type, int subType, int scale, int length) {
    if (scale < 0 && (type == 7 || type == 8 || type == 16))
        return QStringLiteral("NUMERIC");
    switch (type) {
        case 7:
            return QStringLiteral("SMALLINT");
        case 8:
            return QStringLiteral("INTEGER");
        case 10:
            return QStringLiteral("FLOAT");
        case 12:
            return QStringLiteral("DATE");
        case 13:
            return QStringLiteral("TIME");
        case 14:
            return QStringLiteral("CHAR(%1)").arg(length);
        case 16:
            return QStringLiteral("BIGINT");
        case 23:
            return QStringLiteral("BOOLEAN");
        case 27:
            return QStringLiteral("DOUBLE PRECISION");
        case 35:
            return QStringLiteral("TIMESTAMP");
        case 37:
            return QStringLiteral("VARCHAR(%1)").arg(length);
        case 261:
            return subType == 1 ? QStringLiteral("BLOB SUB_TYPE TEXT") : QStringLiteral("BLOB");
        default:
            return QStringLiteral("TYPE %1").arg(type);
    }
}

QStringList primaryKeyColumns(Connection& connection, const QString& table) {
    QSqlQuery keys =
        runRaw(connection,
               QStringLiteral("SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c "
                              "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                              "WHERE c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                              "AND UPPER(TRIM(c.RDB$RELATION_NAME)) = ? ORDER BY s.RDB$FIELD_POSITION"),
               {table.toUpper()});
    QStringList names;
    while (keys.next())
        names << keys.value(0).toString().toUpper();
    return names;
}

}  // namespace

FirebirdLocation firebirdLocation(const AliasDefinition& alias) {
    const QString text = alias.serverName.isEmpty() ? alias.database.trimmed() : alias.serverName;
    FirebirdLocation location;
    location.host = alias.host.isEmpty() ? QStringLiteral("127.0.0.1") : alias.host;
    location.port = alias.port > 0 ? alias.port : kDefaultPort;
    location.database = text;
    // A colon after one letter is a Windows drive, not a host.
    const qsizetype colon = text.indexOf(u':');
    if (colon > 1) {
        QString host = text.left(colon);
        location.database = text.mid(colon + 1);
        const qsizetype slash = host.indexOf(u'/');
        if (slash >= 0) {
            location.port = portNumber(host.mid(slash + 1), alias);
            host = host.left(slash);
        }
        location.host = host;
    }
    if (location.database.isEmpty() || location.host.isEmpty()) {
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("Alias \"%1\": SERVER NAME \"%2\" não indica um banco de dados "
                                     "(servidor:/caminho/arquivo.fdb)")
                          .arg(alias.name, text));
    }
    return location;
}

QString FirebirdDialect::databaseLocation(const AliasDefinition& alias) const {
    return firebirdLocation(alias).database;
}

void FirebirdDialect::configure(QSqlDatabase& db, const AliasDefinition& alias, const QString& user,
                                const QString& password) const {
    const FirebirdLocation location = firebirdLocation(alias);
    db.setHostName(location.host);
    db.setPort(location.port);
    db.setDatabaseName(location.database);
    db.setUserName(user);
    db.setPassword(password);
}

// Text is never a date here: the server reads "07/12/2026" as 12 July.
QVariant FirebirdDialect::toBindValue(const QVariant& value) const {
    return value;
}

// A parameter takes the type of what it meets: compared with a VARCHAR(3)
// column, a text of five characters fails the statement ("string right
// truncation") where other engines find no row. A text parameter of its own
// width compares as they do; the widths come in a few steps so that a
// statement is prepared again only when a much longer text comes.
QString FirebirdDialect::parameterMarker(const QVariant& value) const {
    if (value.typeId() != QMetaType::QString)
        return QStringLiteral("?");
    static constexpr int kWidths[] = {32, 255, 1024, 8191};  // 8191 characters: the longest UTF8 VARCHAR
    const qsizetype length = value.toString().size();
    int width = kWidths[std::size(kWidths) - 1];
    for (int candidate : kWidths) {
        if (length <= candidate) {
            width = candidate;
            break;
        }
    }
    return QStringLiteral("CAST(? AS VARCHAR(%1))").arg(width);
}

QList<bool> FirebirdDialect::paddedColumns(const QSqlRecord& header) const {
    QList<bool> padded(header.count(), false);
    for (int i = 0; i < header.count(); ++i)
        padded[i] = isFixedText(header.field(i));
    return padded;
}

// The driver reports the server's SQL code; -902 is a failure that leaves
// the attachment unusable (network request, connection shut down or lost).
bool FirebirdDialect::connectionLost(const QSqlError& error) const {
    if (error.nativeErrorCode() == u"-902")
        return true;
    static const QStringList lost{QStringLiteral("Unable to complete network request"),
                                  QStringLiteral("Error reading data from the connection"),
                                  QStringLiteral("Error writing data to the connection"),
                                  QStringLiteral("connection shutdown"), QStringLiteral("connection lost")};
    const QString text = error.databaseText();
    for (const QString& words : lost) {
        if (text.contains(words, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

TableInfo FirebirdDialect::readTable(Connection& connection, const QString& table) const {
    QSqlQuery columns = runRaw(
        connection,
        QStringLiteral("SELECT TRIM(r.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0), "
                       "COALESCE(f.RDB$FIELD_SCALE, 0), COALESCE(f.RDB$CHARACTER_LENGTH, 0), "
                       "r.RDB$IDENTITY_TYPE FROM RDB$RELATION_FIELDS r "
                       "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
                       "WHERE UPPER(TRIM(r.RDB$RELATION_NAME)) = ? ORDER BY r.RDB$FIELD_POSITION"),
        {table.toUpper()});
    QList<ColumnInfo> list;
    while (columns.next()) {
        ColumnInfo c;
        c.name = columns.value(0).toString();
        const int type = columns.value(1).toInt();
        const int subType = columns.value(2).toInt();
        const int length = columns.value(4).toInt();
        c.type = typeName(type, subType, columns.value(3).toInt(), length);
        c.text = type == 14 || type == 37 || (type == 261 && subType == 1);
        c.width = type == 14 || type == 37 ? length : 0;
        c.autoIncrement = !columns.value(5).isNull();
        list.append(c);
    }
    if (list.isEmpty())
        return {};
    const QStringList keys = primaryKeyColumns(connection, table);
    for (ColumnInfo& c : list)
        c.primaryKey = keys.contains(c.name.toUpper());
    return TableInfo(table, list);
}

LockAttempt FirebirdDialect::lockInstallation(const Connection&) const {
    throw DbError(ErrorKind::Connection,
                  QStringLiteral("bloqueio da instalação não suportado num banco Firebird: ele fica no "
                                 "banco do PAF"));
}

}  // namespace zelvar::store

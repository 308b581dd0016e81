#include "store/sqlite/sqlite_dialect.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "store/connection.h"
#include "store/dates.h"
#include "store/error.h"
#include "store/query.h"
#include "store/sql_helpers.h"

namespace zelvar::store {

namespace {

// The first number inside parentheses is the width: "VARCHAR(40)" gives 40 and "TEXT" gives 0,
// meaning no limit.
int declaredWidth(const QString& type) {
    static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)"));
    const QRegularExpressionMatch match = width.match(type);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Called on upper-cased types, so a declared "nchar(10)" arrives as "NCHAR(10)" and counts as
// text.
bool isTextType(const QString& type) {
    return type.contains(u"CHAR") || type.contains(u"TEXT") || type.contains(u"CLOB");
}

// Attaches the counter database as "mini" when its alias is a SQLite file.
// A counter that cannot be found is left out: the point of sale stays usable
// and only the queries that read mini fail.
void attachCounter(const SqliteDialect& dialect, Connection& connection) {
    if (connection.counterAlias().isEmpty())
        return;
    AliasDefinition counter;
    // A counter alias that the alias file cannot resolve throws DbError; that error is swallowed,
    // so the counter is simply not attached.
    try {
        counter = connection.aliasFile().find(connection.counterAlias());
    } catch (const DbError&) {
        return;
    }
    const QString file = dialect.databaseLocation(counter);
    // Only a counter on this same driver whose file already exists gets attached, so ATTACH is
    // never given a missing path.
    if (counter.driver != dialect.name() || !QFileInfo(file).isFile())
        return;
    runRaw(connection, QStringLiteral("ATTACH DATABASE ? AS mini"), {file});
}

}  // namespace

QString SqliteDialect::databaseLocation(const AliasDefinition& alias) const {
    if (alias.database.isEmpty() || alias.sourceFile.isEmpty())
        return alias.database;
    // A relative database path resolves against the folder of the alias file; QFileInfo keeps an
    // absolute path as given.
    return QFileInfo(QFileInfo(alias.sourceFile).absoluteDir(), alias.database).absoluteFilePath();
}

// An attached file under that name, the same file as the other alias's.
bool SqliteDialect::reachesAs(Connection& connection, const AliasDefinition& other,
                              const QString& schema) const {
    if (other.driver != name())
        return false;
    // Canonical paths are compared so that links and relative spellings of one file match;
    // canonicalFilePath is empty for a missing file, hence the isEmpty check below.
    const QString wanted = QFileInfo(databaseLocation(other)).canonicalFilePath();
    Query databases(connection, QStringLiteral("PRAGMA database_list"));
    databases.exec();
    while (databases.next()) {
        // The first entry named schema decides the result; if that schema is attached to a
        // different file, false comes back at once.
        if (databases.text(QStringLiteral("name")) == schema) {
            const QString attached = QFileInfo(databases.text(QStringLiteral("file"))).canonicalFilePath();
            return !attached.isEmpty() && attached == wanted;
        }
    }
    return false;
}

void SqliteDialect::configure(QSqlDatabase& db, const AliasDefinition& alias, const QString&,
                              const QString&) const {
    if (alias.database.isEmpty())
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("o alias %1 não indica o arquivo (DATABASE)").arg(alias.name));
    db.setDatabaseName(alias.database);
    // Waits up to 15 seconds on a locked database before giving up.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
}

void SqliteDialect::prepareSession(Connection& connection) const {
    const QString file = connection.aliasDefinition().database;
    // QFileInfo reports size 0 both for a missing file and for an empty one, so either is refused
    // unless creation was asked for.
    if (!connection.createIfMissing() && QFileInfo(file).size() == 0) {
        // SQLite would create an empty database where the file is missing.
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("arquivo de banco de dados não encontrado: %1").arg(file));
    }
    // WAL lets readers keep reading while a writer writes, and NORMAL syncing is the setting
    // commonly paired with it.
    runRaw(connection, QStringLiteral("PRAGMA journal_mode=WAL"));
    runRaw(connection, QStringLiteral("PRAGMA synchronous=NORMAL"));
    attachCounter(*this, connection);
}

QVariant SqliteDialect::toBindValue(const QVariant& value) const {
    switch (value.typeId()) {
        case QMetaType::QDateTime:
            return dates::storageText(value.toDateTime());
        case QMetaType::QDate:
            // A bare date binds as midnight of that day, in the same text form as stored
            // date-times, so the two compare directly.
            return dates::storageText(QDateTime(value.toDate(), QTime(0, 0, 0)));
        default:
            return value;
    }
}

TableInfo SqliteDialect::readTable(Connection& connection, const QString& table) const {
    // Searching the main and the temporary catalogues lets temporary tables be described too;
    // NOCASE matches the name in any letter case, and the stored spelling is used from then on.
    QSqlQuery master =
        runRaw(connection,
               QStringLiteral("SELECT name, sql FROM (SELECT type, name, sql FROM sqlite_master UNION ALL "
                              "SELECT type, name, sql FROM sqlite_temp_master) "
                              "WHERE type = 'table' AND name = ? COLLATE NOCASE"),
               {table});
    // An unknown table yields an empty TableInfo, not an error.
    if (!master.next())
        return {};
    const QString name = master.value(0).toString();
    // AUTOINCREMENT is only known from the table's CREATE text, and it is then applied to every
    // primary-key column.
    const bool autoIncrement = master.value(1).toString().contains(u"AUTOINCREMENT", Qt::CaseInsensitive);
    QSqlQuery columns =
        runRaw(connection, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"), {name});
    QList<ColumnInfo> list;
    while (columns.next()) {
        ColumnInfo c;
        c.name = columns.value(0).toString();
        c.type = columns.value(1).toString().toUpper();
        c.text = isTextType(c.type);
        c.width = c.text ? declaredWidth(c.type) : 0;
        // pk is the column's place in the primary key, or 0 when it is not part of it, so any
        // positive value marks a key column.
        c.primaryKey = columns.value(2).toInt() > 0;
        c.autoIncrement = c.primaryKey && autoIncrement;
        list.append(c);
    }
    return TableInfo(name, list);
}

}  // namespace zelvar::store

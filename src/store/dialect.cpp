/*
 * Supplies the defaults each engine's Dialect keeps unless it overrides them, the helpers that
 * strip blank padding from fetched text, and makeDialect, which maps an alias file's driver name
 * to its Dialect. unpadded takes the per-column list that paddedColumns returns for a result; the
 * default list is empty, so values pass unchanged.
 */
#include "store/dialect.h"

#include "store/dates.h"
#include "store/error.h"
#include "store/firebird/firebird_dialect.h"
#include "store/mysql/mysql_dialect.h"
#include "store/odbc/odbc_dialect.h"
#include "store/paradox/paradox_dialect.h"
#include "store/query.h"
#include "store/sqlite/sqlite_dialect.h"

namespace zelvar::store {

QString withoutPadding(QString text) {
    qsizetype end = text.size();
    // Only trailing spaces go; leading blanks and tabs stay, so "AB  " gives "AB" and " AB" is
    // unchanged.
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    text.truncate(end);
    return text;
}

QVariant unpadded(QVariant value, const QList<bool>& padded, int column) {
    // A column past the list's end, a false entry or a null value passes unchanged, so nulls never
    // turn into empty text.
    if (column < padded.size() && padded.at(column) && !value.isNull())
        return withoutPadding(value.toString());
    return value;
}

bool Dialect::connectionLost(const QSqlError&) const {
    return false;
}

void Dialect::createTable(Connection& connection, const QString& statement) const {
    Query(connection, statement).exec();
}

bool Dialect::sessionAlive(const QSqlDatabase&) const {
    return true;
}

QString Dialect::selectFirst(const QString& table, const QString& orderBy) const {
    return QStringLiteral("SELECT * FROM %1 ORDER BY %2 LIMIT 1").arg(table, orderBy);
}

QString Dialect::textLiteral(const QString& text) const {
    QString doubled = text;
    // Each quote is doubled: it's becomes 'it''s'.
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

QString Dialect::exactEquals(const QString& column, const QString& parameter) const {
    return QStringLiteral("%1 = :%2").arg(column, parameter);
}

QString Dialect::exactlyEqualColumns(const QString& left, const QString& right) const {
    return QStringLiteral("%1 = %2").arg(left, right);
}

QString Dialect::bulkLoadStatement(const QString&, const QString&, const QStringList&,
                                   const QStringList&) const {
    // Empty means no bulk loader; bulkReloadStatement's default says the same.
    return {};
}

QString Dialect::bulkReloadStatement(const QString&, const QString&, const QList<ReloadField>&,
                                     const QStringList&) const {
    return {};
}

QString Dialect::databaseLocation(const AliasDefinition& alias) const {
    return alias.database;
}

QString Dialect::lastWarning(Connection&) const {
    return {};
}

bool Dialect::reachesAs(Connection&, const AliasDefinition&, const QString&) const {
    return false;
}

QVariant Dialect::stampValue(const QDateTime& stamp) const {
    // Whole seconds by default, for engines that keep no milliseconds.
    return dates::toSecond(stamp);
}

QString Dialect::writerLockStatement(const QString&, const QString&) const {
    return {};
}

std::unique_ptr<Dialect> makeDialect(const QString& driver) {
    std::unique_ptr<Dialect> dialect;
    // Names compare case-sensitively, so "sqlite" falls to the unsupported branch, and an empty
    // name gets its own message.
    if (driver == u"SQLITE")
        dialect = std::make_unique<SqliteDialect>();
    else if (driver == u"MYSQL")
        dialect = std::make_unique<MysqlDialect>();
    else if (driver == u"INTERBASE")
        dialect = std::make_unique<FirebirdDialect>();
    else if (driver == u"ODBC")
        dialect = std::make_unique<OdbcDialect>();
    else if (driver == u"STANDARD")
        dialect = std::make_unique<ParadoxDialect>();
    else if (driver.isEmpty())
        throw DbError(ErrorKind::Connection, QStringLiteral("nenhum driver de banco de dados configurado"));
    else
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("o driver %1 não é suportado por esta versão do programa").arg(driver));
    // Checked only once a dialect is chosen: a known name still fails when the Qt plugin its
    // qtDriver names is not installed.
    if (!QSqlDatabase::isDriverAvailable(dialect->qtDriver())) {
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("o driver Qt %1 não está instalado").arg(dialect->qtDriver()));
    }
    return dialect;
}

}  // namespace zelvar::store

#pragma once

#include <QDateTime>

#include "store/dialect.h"

namespace zelvar::store {

// SQLite, the embedded engine: one file per database. Widths are not enforced
// by the engine, so the layer reads them from the declared types. Dates and
// times are kept as text in one form, "YYYY-MM-DD HH:MM:SS".
class SqliteDialect : public Dialect {
public:
    QString name() const override { return QStringLiteral("SQLITE"); }
    QString qtDriver() const override { return QStringLiteral("QSQLITE"); }
    QString databaseLocation(const AliasDefinition& alias) const override;
    void configure(QSqlDatabase& db, const AliasDefinition& alias, const QString& user,
                   const QString& password) const override;
    void prepareSession(Connection& connection) const override;
    QVariant toBindValue(const QVariant& value) const override;
    TableInfo readTable(Connection& connection, const QString& table) const override;
    bool reachesAs(Connection& connection, const AliasDefinition& other,
                   const QString& schema) const override;
    bool keepsMilliseconds() const override { return true; }
    QString autoNumberedKey() const override { return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"); }
    // Text, as the engine keeps dates, with the fraction.
    QVariant stampValue(const QDateTime& stamp) const override {
        return stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    QString writerLockStatement(const QString& table, const QString& column) const override {
        return QStringLiteral("UPDATE %1 SET %2 = %2 WHERE 1 = 0").arg(table, column);
    }
    LockAttempt lockInstallation(const Connection& connection) const override;
};

}  // namespace zelvar::store

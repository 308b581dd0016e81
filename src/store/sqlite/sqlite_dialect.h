#pragma once

#include "store/dialect.h"

namespace zelvar::store {

// SQLite, the embedded engine: one file per database. Widths are not enforced
// by the engine, so the layer reads them from the declared types. Dates and
// times are kept as text in one form, "YYYY-MM-DD HH:MM:SS".
class SqliteDialect final : public Dialect {
public:
    QString name() const override { return QStringLiteral("SQLITE"); }
    QString qtDriver() const override { return QStringLiteral("QSQLITE"); }
    void configure(QSqlDatabase& db, const AliasDefinition& alias, const QString& user,
                   const QString& password) const override;
    void prepareSession(Connection& connection) const override;
    QVariant toBindValue(const QVariant& value) const override;
    TableInfo readTable(Connection& connection, const QString& table) const override;
    LockAttempt lockInstallation(const Connection& connection) const override;
};

}  // namespace zelvar::store

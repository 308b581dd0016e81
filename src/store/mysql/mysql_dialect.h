#pragma once

#include "store/dialect.h"

namespace zelvar::store {

// MySQL or MariaDB, the server of the point of sale and the counter. Table
// names must not depend on letter case (lower_case_table_names=1): the
// statements of the system spell the same table in several ways.
class MysqlDialect final : public Dialect {
public:
    QString name() const override { return QStringLiteral("MYSQL"); }
    QString qtDriver() const override { return QStringLiteral("QMYSQL"); }
    void configure(QSqlDatabase& db, const AliasDefinition& alias, const QString& user,
                   const QString& password) const override;
    void prepareSession(Connection& connection) const override;
    QVariant toBindValue(const QVariant& value) const override { return value; }
    TableInfo readTable(Connection& connection, const QString& table) const override;
    bool connectionLost(const QSqlError& error) const override;
    bool sessionAlive(const QSqlDatabase& db) const override;
    // The default collation ignores case, accents and trailing blanks; the
    // first comparison still lets an index serve the lookup.
    QString exactEquals(const QString& column, const QString& parameter) const override {
        return QStringLiteral("(%1 = :%2 AND BINARY %1 = :%2)").arg(column, parameter);
    }
    QString exactlyEqualColumns(const QString& left, const QString& right) const override {
        return QStringLiteral("(%1 = %2 AND BINARY %1 = %2)").arg(left, right);
    }
    bool updatesJoinedToSessionTables() const override { return true; }
    QString bulkLoadStatement(const QString& file, const QString& table, const QStringList& columns,
                              const QStringList& assignments) const override;
    QString bulkReloadStatement(const QString& file, const QString& table, const QList<ReloadField>& fields,
                                const QStringList& assignments) const override;
    QString lastWarning(Connection& connection) const override;
    bool reachesAs(Connection& connection, const AliasDefinition& other,
                   const QString& schema) const override;
    QString tableOptions() const override { return QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"); }
    std::function<void()> keepExplicitZeroKeys(Connection& connection) const override;
    QString lockingReadClause() const override { return QStringLiteral(" FOR UPDATE"); }
    LockAttempt lockInstallation(const Connection& connection) const override;
};

// Settings every session on a MariaDB server takes, whichever driver opened
// it: READ COMMITTED, and a refusal of a server that tells table names by
// letter case (lower_case_table_names=0). Throws DbError(Connection).
void prepareMariaDbSession(Connection& connection);

}  // namespace zelvar::store

#pragma once

#include "store/dialect.h"

namespace zelvar::store {

// A back office reached through an ODBC driver: SQL Server (FreeTDS), or
// MariaDB through its own ODBC driver, which the tests use. Which of them
// answers is asked when the connection opens (the driver's DBMS name, then
// the server's version); any other server is refused.
//
// Qt's ODBC driver binds text with a NUL after its last character, so text
// values go into the statements as literals (quotes doubled; N'...' on SQL
// Server, so that accents survive any code page; on MariaDB the session reads
// backslashes as they stand, as SQL Server does). Dates, numbers and NULLs
// stay bound.
class OdbcDialect final : public Dialect {
public:
    enum class Server { Unknown, SqlServer, MariaDb };

    QString name() const override { return QStringLiteral("ODBC"); }
    QString qtDriver() const override { return QStringLiteral("QODBC"); }
    void configure(QSqlDatabase& db, const AliasDefinition& alias, const QString& user,
                   const QString& password) const override;
    void prepareSession(Connection& connection) const override;
    // The server of the open connection; Unknown before prepareSession().
    Server server() const { return server_; }

    QVariant toBindValue(const QVariant& value) const override;
    bool writesTextAsLiterals() const override { return true; }
    QString textLiteral(const QString& text) const override;
    QList<bool> paddedColumns(const QSqlRecord& header) const override;

    bool connectionLost(const QSqlError& error) const override;
    bool sessionAlive(const QSqlDatabase& db) const override;
    TableInfo readTable(Connection& connection, const QString& table) const override;
    QString selectFirst(const QString& table, const QString& orderBy) const override;
    QString exactEquals(const QString& column, const QString& parameter) const override;
    QString exactlyEqualColumns(const QString& left, const QString& right) const override;
    // SQL Server has no LIMIT; OFFSET ... FETCH follows its ORDER BY.
    QString rowLimit(int rows) const override;
    // SQL Server takes at most 2,100 parameters in a statement.
    int maxBoundValues() const override;
    QString doubleType() const override;
    QString autoNumberedKey() const override;
    QString tableOptions() const override;
    QString lockingReadClause() const override;
    QString writerLockStatement(const QString& table, const QString& column) const override;
    // The installation's lock lives on the point of sale's database, never on
    // a back office.
    LockAttempt lockInstallation(const Connection& connection) const override;

private:
    // Set once the connection opened; a dialect serves one connection.
    mutable Server server_ = Server::Unknown;
};

}  // namespace zelvar::store

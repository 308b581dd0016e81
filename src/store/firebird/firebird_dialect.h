#pragma once

#include "store/dialect.h"

namespace zelvar::store {

// Where a Firebird server keeps a database: SERVER NAME as "host:/path/file.fdb",
// "host/port:/path/file.fdb" or a name the server knows ("host:dados"); without
// a host part, the alias's HOST and PORT (127.0.0.1 and 3050 unless set).
struct FirebirdLocation {
    QString host;
    int port = 0;
    QString database;
};

// Reads the alias's SERVER NAME, else its DATABASE. Throws DbError(Connection)
// when neither names a database or the port is not a number.
FirebirdLocation firebirdLocation(const AliasDefinition& alias);

// Firebird 3, a back office's server, through Qt's IBASE driver (which always
// attaches in UTF8). Unquoted names are kept in upper case, so names are
// compared without regard to case; CHAR columns come back padded.
class FirebirdDialect final : public Dialect {
public:
    QString name() const override { return QStringLiteral("INTERBASE"); }
    QString qtDriver() const override { return QStringLiteral("QIBASE"); }
    QString databaseLocation(const AliasDefinition& alias) const override;
    void configure(QSqlDatabase& db, const AliasDefinition& alias, const QString& user,
                   const QString& password) const override;
    void prepareSession(Connection&) const override {}
    QVariant toBindValue(const QVariant& value) const override;
    QSqlRecord fetched(QSqlRecord row) const override;
    QList<bool> paddedColumns(const QSqlRecord& header) const override;
    bool connectionLost(const QSqlError& error) const override;
    bool sessionAlive(const QSqlDatabase& db) const override { return db.isOpen(); }
    TableInfo readTable(Connection& connection, const QString& table) const override;
    QString selectFirst(const QString& table, const QString& orderBy) const override {
        return QStringLiteral("SELECT FIRST 1 * FROM %1 ORDER BY %2").arg(table, orderBy);
    }
    QString rowLimit(int rows) const override { return QStringLiteral("ROWS %1").arg(rows); }
    QString dateTimeType() const override { return QStringLiteral("TIMESTAMP"); }
    // A TIMESTAMP keeps tenths of a millisecond; the driver binds milliseconds.
    bool keepsMilliseconds() const override { return true; }
    QVariant stampValue(const QDateTime& stamp) const override { return stamp; }
    // VALUES takes one row here.
    int maxRowsPerInsert() const override { return 1; }
    // The driver keeps the handle of the transaction a statement last ran in.
    bool statementsOutliveTransactions() const override { return false; }
    QString parameterMarker(const QVariant& value) const override;
    // Comparisons pad the shorter text with blanks; the appended character
    // makes trailing blanks count.
    QString exactEquals(const QString& column, const QString& parameter) const override {
        return QStringLiteral("(%1 = :%2 AND %1 || '|' = CAST(:%2 AS VARCHAR(8000)) || '|')")
            .arg(column, parameter);
    }
    // No locking clause: the driver takes a SELECT ... FOR UPDATE for a
    // statement without rows and returns none. An update of the first row
    // locks it instead, until the transaction ends.
    QString writerLockStatement(const QString& table, const QString& column) const override {
        return QStringLiteral("UPDATE %1 SET %2 = %2 WHERE %2 = (SELECT MIN(%2) FROM %1)").arg(table, column);
    }
    // The installation's lock lives on the point of sale's database, never on
    // a back office.
    LockAttempt lockInstallation(const Connection& connection) const override;
};

}  // namespace zelvar::store

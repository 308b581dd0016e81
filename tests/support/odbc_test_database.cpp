/*
 * Creates and drops a MariaDB database for tests that reach it through ODBC. Creating and dropping
 * go through Qt's MySQL driver as root, not through ODBC. aliasLines() gives the alias text the
 * program itself uses to connect through the MariaDB ODBC driver library. The constructor drops
 * the database and creates it again, so a database left from an earlier run is replaced; the
 * destructor drops it.
 */
#include "support/odbc_test_database.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

#include "support/engines.h"

namespace zelvar::test {

namespace {

void runAsRoot(int port, const QStringList& statements) {
    // Each call gets its own Qt connection name, because addDatabase with a name already in use
    // replaces that connection.
    static int counter = 0;
    const QString connection = QStringLiteral("zelvar-odbc-setup-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port);
        db.setUserName(QStringLiteral("root"));
        if (!db.open())
            throw std::runtime_error("cannot reach the test server: " + db.lastError().text().toStdString());
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            if (!query.exec(statement))
                throw std::runtime_error(statement.toStdString() + ": " +
                                         query.lastError().text().toStdString());
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

}  // namespace

QString OdbcTestDatabase::driverLibrary() {
    const QString own = qEnvironmentVariable("ZELVAR_TEST_ODBC_DRIVER");
    // An unset or empty ZELVAR_TEST_ODBC_DRIVER falls back to the library's usual Debian path on
    // x86-64.
    return own.isEmpty() ? QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so") : own;
}

QString OdbcTestDatabase::unavailable() {
    if (qEnvironmentVariableIsEmpty("ZELVAR_TEST_MYSQL_PORT"))
        return QStringLiteral(
            "ZELVAR_TEST_MYSQL_PORT is not set: no MariaDB test server to reach through ODBC");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        return QStringLiteral("Qt's ODBC driver is not installed (libqt6sql6-odbc)");
    if (!QFileInfo(driverLibrary()).isFile())
        return QStringLiteral("no MariaDB ODBC driver at %1 (odbc-mariadb)").arg(driverLibrary());
    return {};
}

// A port of 0 or less means the MariaDB test server's port from mysqlTestPort().
OdbcTestDatabase::OdbcTestDatabase(int port) : port_(port > 0 ? port : mysqlTestPort()) {
    runAsRoot(port_, {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name()),
                      QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(name())});
}

OdbcTestDatabase::~OdbcTestDatabase() {
    // A failed drop is swallowed, because a destructor must not throw. A database left behind is
    // dropped by the next constructor, which begins with DROP DATABASE IF EXISTS.
    try {
        runAsRoot(port_, {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name())});
    } catch (const std::exception&) {
    }
}

QString OdbcTestDatabase::aliasLines() const {
    return QStringLiteral(
               "DRIVER=ODBC\nODBC DRIVER=%1\nHOST=127.0.0.1\nPORT=%2\nDATABASE=%3\nODBC OPTIONS=OPTION=2\n")
        .arg(driverLibrary())
        .arg(port_)
        .arg(name());
}

}  // namespace zelvar::test

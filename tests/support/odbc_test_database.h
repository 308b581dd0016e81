#pragma once

#include <QString>

namespace zelvar::test {

// A fresh database on the MariaDB test server, reached by the program through
// MariaDB's ODBC driver, named by its library's path so that nothing of the
// machine's ODBC configuration is needed (ZELVAR_TEST_ODBC_DRIVER names
// another library). Dropped at the end.
class OdbcTestDatabase {
public:
    // Why the tests cannot run here (no test server, no Qt ODBC driver, no
    // MariaDB ODBC driver); empty when they can.
    static QString unavailable();
    // The driver library's path.
    static QString driverLibrary();

    // Creates the database on the server of port (the test server by
    // default). Throws std::runtime_error when it cannot.
    explicit OdbcTestDatabase(int port = 0);
    ~OdbcTestDatabase();
    OdbcTestDatabase(const OdbcTestDatabase&) = delete;
    OdbcTestDatabase& operator=(const OdbcTestDatabase&) = delete;

    QString name() const { return QStringLiteral("zelvar_odbc"); }
    int port() const { return port_; }
    // The lines of an alias that reaches it, after its [name] line (OPTION=2:
    // an update counts the rows it matched, as on SQL Server).
    QString aliasLines() const;

private:
    int port_;
};

}  // namespace zelvar::test

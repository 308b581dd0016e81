#pragma once

#include <QString>

namespace zelvar::test {

// An empty UTF8 database file of its own on the Firebird test server of
// scripts/test.sh (ZELVAR_TEST_FIREBIRD_PORT and ZELVAR_TEST_FIREBIRD_DIR),
// removed at the end. SYSDBA's password there is password().
class FirebirdDatabase {
public:
    // Why no server is available, or empty when one is (GTEST_SKIP with it).
    static QString unavailable();
    static QString password() { return QStringLiteral("masterkey"); }

    // Throws std::runtime_error when the server cannot make the file.
    FirebirdDatabase();
    ~FirebirdDatabase();
    FirebirdDatabase(const FirebirdDatabase&) = delete;
    FirebirdDatabase& operator=(const FirebirdDatabase&) = delete;

    const QString& file() const { return file_; }
    // The database as a SERVER NAME gives it: 127.0.0.1/port:file.
    QString serverName() const;

private:
    QString port_;
    QString file_;
};

}  // namespace zelvar::test

#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "demo/generator.h"
#include "store/connection.h"

namespace zelvar::demo::testing {

enum class Engine { Sqlite, Mariadb };

std::string engineName(Engine engine);
// The MariaDB test server's port from ZELVAR_TEST_MYSQL_PORT, or 0 when unset.
int mariadbPort();

// A demo installation made afresh for one test, on SQLite files in a
// temporary folder or in the databases confeccao, paf and mini of the test
// server; its connections read its alias file.
class DemoInstallation {
public:
    DemoInstallation(Engine engine, const Scale& scale = {});
    ~DemoInstallation();
    DemoInstallation(const DemoInstallation&) = delete;
    DemoInstallation& operator=(const DemoInstallation&) = delete;

    QString folder() const { return dir_.path(); }
    QString aliasFile() const;

    // The installation's connections, opened through the aliases; the point of
    // sale sees the counter as mini.
    store::Connection backOffice{QStringLiteral("Confeccao"), true};
    store::Connection pointOfSale{QStringLiteral("PAF"), true};
    store::Connection counter{QStringLiteral("Balcao"), true};

    // Runs the eleven column additions of the synchronizer's start-up, each on
    // its own, and returns how many of them the engine took.
    int addStartupColumns();

private:
    QTemporaryDir dir_;
};

// Integer read from the first column of the first row.
qint64 scalar(store::Connection& connection, const QString& sql);

}  // namespace zelvar::demo::testing

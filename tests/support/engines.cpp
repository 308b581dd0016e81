#include "support/engines.h"

#include <QByteArray>
#include <stdexcept>

namespace zelvar::test {

namespace {

int portFrom(const char* variable, bool required) {
    const QByteArray text = qgetenv(variable);
    if (text.isEmpty()) {
        if (required)
            throw std::runtime_error(std::string(variable) + " is not set: no MariaDB test server");
        return 0;
    }
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        throw std::runtime_error(std::string(variable) + " is not a port number: " + text.toStdString());
    return port;
}

}  // namespace

std::vector<Engine> testEngines() {
    std::vector<Engine> engines{Engine::Sqlite};
    if (!qgetenv("ZELVAR_TEST_MYSQL_PORT").isEmpty())
        engines.push_back(Engine::MariaDb);
    return engines;
}

std::string engineName(Engine engine) {
    switch (engine) {
        case Engine::Sqlite:
            return "Sqlite";
        case Engine::MariaDb:
            return "MariaDb";
    }
    return "Unknown";
}

const EngineTraits& traits(Engine engine) {
    static const EngineTraits sqlite{
        .hasServerConnections = false,
        .hasBulkLoader = false,
        .enforcesTextWidths = false,
        .keepsAnyTextInDateColumns = true,
        .numbersAnExplicitZero = false,
        .autoNumberedKey = "%1 INTEGER PRIMARY KEY AUTOINCREMENT",
    };
    static const EngineTraits mariaDb{
        .hasServerConnections = true,
        .hasBulkLoader = true,
        .enforcesTextWidths = true,
        .keepsAnyTextInDateColumns = false,
        .numbersAnExplicitZero = true,
        .autoNumberedKey = "%1 INTEGER AUTO_INCREMENT PRIMARY KEY",
    };
    return engine == Engine::Sqlite ? sqlite : mariaDb;
}

QString refusingTrigger(Engine engine, const QString& name, const QString& event, const QString& condition,
                        const QString& message, Refusal refusal) {
    if (engine == Engine::Sqlite) {
        return QStringLiteral("CREATE TRIGGER %1 BEFORE %2 WHEN %3 BEGIN SELECT RAISE(%4, '%5'); END")
            .arg(name, event, condition,
                 refusal == Refusal::Statement ? QStringLiteral("ABORT") : QStringLiteral("ROLLBACK"),
                 message);
    }
    return QStringLiteral(
               "CREATE TRIGGER %1 BEFORE %2 FOR EACH ROW BEGIN IF %3 THEN SIGNAL SQLSTATE '45000' "
               "SET MESSAGE_TEXT = '%4'; END IF; END")
        .arg(name, event, condition, message);
}

int mysqlTestPort() { return portFrom("ZELVAR_TEST_MYSQL_PORT", true); }

int caseSensitiveMysqlTestPort() { return portFrom("ZELVAR_TEST_MYSQL_CASE_SENSITIVE_PORT", false); }

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

}  // namespace zelvar::test

/*
 * Picks the engines the parameterized suites run on, from environment variables and from whether
 * the Firebird and ODBC test databases are there. Also answers what tests must know of each
 * engine: the traits of the point-of-sale engine, back-office quirks, trigger statements in each
 * dialect, and the test server ports. testEngines feeds ZELVAR_INSTANTIATE_FOR_ENGINES, and
 * backOfficeEngines feeds ZELVAR_INSTANTIATE_FOR_BACK_OFFICES.
 */
#include "support/engines.h"

#include <QByteArray>
#include <QRegularExpression>
#include <stdexcept>

#include "store/connection.h"
#include "support/firebird_database.h"
#include "support/odbc_test_database.h"

namespace zelvar::test {

namespace {

// An unset or empty variable gives 0, or throws when required is true. Any set value must parse as
// 1 to 65535: "abc" or "70000" throws.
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
    // Only the variable's presence is checked here. The number itself is validated later by
    // mysqlTestPort.
    if (!qgetenv("ZELVAR_TEST_MYSQL_PORT").isEmpty())
        engines.push_back(Engine::MariaDb);
    return engines;
}

std::vector<Engine> backOfficeEngines() {
    std::vector<Engine> engines = testEngines();
    // An empty unavailable() text means the test database can be used.
    if (FirebirdDatabase::unavailable().isEmpty())
        engines.push_back(Engine::Firebird);
    if (OdbcTestDatabase::unavailable().isEmpty())
        engines.push_back(Engine::Odbc);
    // Paradox is always appended, after the conditional engines.
    engines.push_back(Engine::Paradox);
    return engines;
}

std::string engineName(Engine engine) {
    switch (engine) {
        case Engine::Sqlite:
            return "Sqlite";
        case Engine::MariaDb:
            return "MariaDb";
        case Engine::Firebird:
            return "Firebird";
        case Engine::Odbc:
            return "Odbc";
        case Engine::Paradox:
            return "Paradox";
    }
    // This line is reached only for a value outside the enumerators, since every named case
    // returns.
    return "Unknown";
}

// The trait sets are function-local statics, so they are built once and the returned references
// stay valid.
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
    // With a Firebird, ODBC or Paradox back office, the point of sale and the counter are SQLite's.
    return engine == Engine::MariaDb ? mariaDb : sqlite;
}

bool backOfficeHasTriggers(Engine engine) {
    return engine != Engine::Paradox;
}

bool backOfficeKeepsEmptyTexts(Engine engine) {
    return engine != Engine::Paradox;
}

// Engines other than Paradox keep the text unchanged. For Paradox, each well-formed surrogate pair
// becomes one '?' and every other unit is kept. Example: "a", a pair, "b" (4 units) gives "a?b".
QString backOfficeText(Engine engine, const QString& text) {
    if (engine != Engine::Paradox)
        return text;
    QString kept;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept += u'?';
            ++i;
        } else {
            kept += text.at(i);
        }
    }
    return kept;
}

QStringList refusingTrigger(store::Connection& connection, const QString& name, const QString& event,
                            const QString& condition, const QString& message, Refusal refusal) {
    // The connection is held in use while its dialect name is read.
    const store::ConnectionUse use(connection);
    const QString driver = connection.dialect().name();
    // SQLite takes a single statement. RAISE(ABORT) undoes the statement alone, and
    // RAISE(ROLLBACK) undoes the whole transaction.
    if (driver == u"SQLITE") {
        return {QStringLiteral("CREATE TRIGGER %1 BEFORE %2 WHEN %3 BEGIN SELECT RAISE(%4, '%5'); END")
                    .arg(name, event, condition,
                         refusal == Refusal::Statement ? QStringLiteral("ABORT") : QStringLiteral("ROLLBACK"),
                         message)};
    }
    if (driver == u"INTERBASE") {
        // "INSERT ON Estoque": the action, then the table. A trigger raises a
        // named exception only.
        static const QRegularExpression parts(QStringLiteral("^(\\w+) ON (\\w+)$"));
        const QRegularExpressionMatch match = parts.match(event);
        if (!match.hasMatch())
            throw std::invalid_argument("not an event: " + event.toStdString());
        // Firebird needs two statements in order: the exception is created first, named "E_" plus
        // the trigger name and holding the message, then the trigger that raises it.
        const QString exception = QStringLiteral("E_") + name;
        return {QStringLiteral("CREATE EXCEPTION %1 '%2'").arg(exception, message),
                QStringLiteral("CREATE TRIGGER %1 FOR %2 BEFORE %3 AS BEGIN IF (%4) THEN EXCEPTION %5; END")
                    .arg(name, match.captured(2), match.captured(1), condition, exception)};
    }
    // Any other dialect gets the MariaDB form, which refuses through SIGNAL SQLSTATE '45000'. The
    // refusal argument is not used on this path.
    return {
        QStringLiteral("CREATE TRIGGER %1 BEFORE %2 FOR EACH ROW BEGIN IF %3 THEN SIGNAL SQLSTATE '45000' "
                       "SET MESSAGE_TEXT = '%4'; END IF; END")
            .arg(name, event, condition, message)};
}

int mysqlTestPort() {
    return portFrom("ZELVAR_TEST_MYSQL_PORT", true);
}

int caseSensitiveMysqlTestPort() {
    // The case-sensitive server is optional, so an unset variable gives 0 instead of throwing.
    return portFrom("ZELVAR_TEST_MYSQL_CASE_SENSITIVE_PORT", false);
}

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

}  // namespace zelvar::test

#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <ostream>
#include <string>
#include <vector>

namespace zelvar::store {
class Connection;
}

namespace zelvar::test {

// The engines a suite runs against.
enum class Engine {
    Sqlite,    // one file per database, always available
    MariaDb,   // the private server of scripts/test.sh
    Firebird,  // the back office on the Firebird server of scripts/test.sh,
               // the point of sale and the counter in SQLite files
    Odbc,      // the back office on the MariaDB test server through MariaDB's
               // ODBC driver, the point of sale and the counter in SQLite files
    Paradox,   // the back office a folder of Paradox tables (type Standard),
               // the point of sale and the counter in SQLite files
};

// SQLite always; MariaDB too when ZELVAR_TEST_MYSQL_PORT names the port of a
// test server (scripts/mariadb-test-server.sh).
std::vector<Engine> testEngines();
// The engines of testEngines(), Firebird as the back office's engine when a
// Firebird test server is given (ZELVAR_TEST_FIREBIRD_PORT and _DIR), and a
// back office reached through ODBC when the MariaDB test server and the ODBC
// drivers are there, and a folder of Paradox tables: for suites whose
// back-office statements must run on every back office.
std::vector<Engine> backOfficeEngines();

// "Sqlite" or "MariaDb": usable in test names.
std::string engineName(Engine engine);

// The port of the MariaDB test server. Throws std::runtime_error when
// ZELVAR_TEST_MYSQL_PORT is unset or not a port number.
int mysqlTestPort();

// The port of a second test server that keeps the letter case of table names
// (lower_case_table_names=0), or 0 when ZELVAR_TEST_MYSQL_CASE_SENSITIVE_PORT
// is unset.
int caseSensitiveMysqlTestPort();

// What tests must know of the ways of the engine that holds the point of sale
// and the counter, named by the way, not by the engine. (What differs on a
// back office is asked of its connection's dialect.)
struct EngineTraits {
    // A server: its sessions can be killed, relayed and frozen.
    bool hasServerConnections;
    // Loads a client file in one statement (LOAD DATA LOCAL INFILE).
    bool hasBulkLoader;
    // Holds a text column to its declared width, which only ALTER TABLE
    // changes; without it a column takes any text as it is.
    bool enforcesTextWidths;
    // A date column takes any text as written ("ontem", "2026-02-30").
    bool keepsAnyTextInDateColumns;
    // An engine-numbered key takes an explicit 0 as "the next number"
    // (unless the session says otherwise).
    bool numbersAnExplicitZero;
    // The column definition of a key the engine numbers, "%1" its name.
    const char* autoNumberedKey;
};

const EngineTraits& traits(Engine engine);

// Whether the back office takes triggers (refusingTrigger): a folder of
// Paradox tables has none.
bool backOfficeHasTriggers(Engine engine);

// Whether the back office keeps an empty text apart from NULL: a blank field
// of a Paradox table is its NULL.
bool backOfficeKeepsEmptyTexts(Engine engine);

// The text as the back office keeps it: a folder of Paradox tables (code
// page 1252 in the tests) keeps "?" for a character its code page lacks.
// (The fixtures' only such characters lie outside the basic plane.)
QString backOfficeText(Engine engine, const QString& text);

// How a trigger's refusal ends on an engine that can choose: the statement
// alone, or the whole transaction. A server refuses the statement alone.
enum class Refusal { Statement, Transaction };

// The statements that create, on the connection's engine, the trigger name,
// which refuses with message every row of an event ("INSERT ON Estoque") whose
// NEW values meet condition.
QStringList refusingTrigger(store::Connection& connection, const QString& name, const QString& event,
                            const QString& condition, const QString& message,
                            Refusal refusal = Refusal::Statement);

// Names the instances of a suite parameterized over Engine by the engine.
struct EngineName {
    std::string operator()(const testing::TestParamInfo<Engine>& info) const {
        return engineName(info.param);
    }
};

inline void PrintTo(Engine engine, std::ostream* out) {
    *out << engineName(engine);
}

// Lets GoogleTest print a QString in a failed assertion.
void PrintTo(const QString& text, std::ostream* out);

}  // namespace zelvar::test

// Runs every test of a suite parameterized over Engine once per test engine.
#define ZELVAR_INSTANTIATE_FOR_ENGINES(Suite)                                                    \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(::zelvar::test::testEngines()), \
                             ::zelvar::test::EngineName{})

// Runs every test of a step suite once per engine of backOfficeEngines().
#define ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(Suite)                                                     \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(::zelvar::test::backOfficeEngines()), \
                             ::zelvar::test::EngineName{})

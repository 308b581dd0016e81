#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <ostream>
#include <string>
#include <vector>

namespace zelvar::test {

// The engines a suite runs against.
enum class Engine {
    Sqlite,   // one file per database, always available
    MariaDb,  // the private server of scripts/test.sh
};

// SQLite always; MariaDB too when ZELVAR_TEST_MYSQL_PORT names the port of a
// test server (scripts/mariadb-test-server.sh).
std::vector<Engine> testEngines();

// "Sqlite" or "MariaDb": usable in test names.
std::string engineName(Engine engine);

// The port of the MariaDB test server. Throws std::runtime_error when
// ZELVAR_TEST_MYSQL_PORT is unset or not a port number.
int mysqlTestPort();

// The port of a second test server that keeps the letter case of table names
// (lower_case_table_names=0), or 0 when ZELVAR_TEST_MYSQL_CASE_SENSITIVE_PORT
// is unset.
int caseSensitiveMysqlTestPort();

// Names the instances of a suite parameterized over Engine by the engine.
struct EngineName {
    std::string operator()(const testing::TestParamInfo<Engine>& info) const { return engineName(info.param); }
};

inline void PrintTo(Engine engine, std::ostream* out) { *out << engineName(engine); }

// Lets GoogleTest print a QString in a failed assertion.
void PrintTo(const QString& text, std::ostream* out);

}  // namespace zelvar::test

// Runs every test of a suite parameterized over Engine once per test engine.
#define ZELVAR_INSTANTIATE_FOR_ENGINES(Suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(::zelvar::test::testEngines()), \
                             ::zelvar::test::EngineName{})

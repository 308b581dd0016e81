#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "store/databases.h"
#include "support/engines.h"
#include "support/firebird_database.h"
#include "support/odbc_test_database.h"

namespace zelvar::test {

// Three fresh, empty databases of one engine and an installation's
// connections to them, for one test.
//
//  SQLite   three files (confeccao.db, paf.db, balcao.db) in a temporary folder
//  MariaDB  the databases confeccao, paf and mini on the test server, dropped
//           and created again (utf8mb4); the counter is "mini" because the
//           sales query names mini.Pre_Venda_Cabecalho literally
//  Firebird the back office in a database of its own on the Firebird test
//           server (user SYSDBA), the point of sale and the counter in SQLite
//           files as above
//  Odbc     the back office in the database zelvar_odbc on the MariaDB test
//           server, reached through MariaDB's ODBC driver; the point of sale
//           and the counter in SQLite files
//  Paradox  the back office a folder of Paradox tables, retaguarda/ in the
//           temporary folder, reached as a type-Standard back office; its
//           tables made in a SQLite file (confeccao.db) and copied into the
//           folder; the point of sale and the counter in SQLite files
//
// The alias file aliases.ini in the temporary folder defines Retaguarda (back
// office), PAF and Balcao; databases() reads it. databases() is configured as the program configures it, with
// the back office as a server-type back office: alias Retaguarda, USER NAME=root.
//
// On MariaDB every test uses the same database names: tests that use this
// class must not run in parallel (zelvar_add_db_test sees to that).
class ScratchDatabases {
public:
    enum class Schema {
        Empty,         // no tables at all
        Installation,  // the installation's tables (tools/demo createSchema)
    };

    // Throws std::runtime_error (or store::DbError) when the databases cannot
    // be made; the environment is then left as it was.
    explicit ScratchDatabases(Engine engine, Schema schema = Schema::Empty);
    ~ScratchDatabases();
    ScratchDatabases(const ScratchDatabases&) = delete;
    ScratchDatabases& operator=(const ScratchDatabases&) = delete;

    Engine engine() const { return engine_; }
    store::Databases& databases() { return *databases_; }
    store::Connection& confeccao() { return databases_->confeccao; }
    store::Connection& paf() { return databases_->paf; }
    store::Connection& balcao() { return databases_->balcao; }
    store::Connection& paf2() { return databases_->paf2; }

    // The temporary folder (alias file, SQLite files); removed at the end.
    QString folder() const { return folder_.path(); }
    QString aliasFile() const;
    // The folder of the Paradox back office (Engine::Paradox).
    QString paradoxFolder() const;
    // The alias file as the connections read it.
    store::AliasFile aliases() const { return store::AliasFile(aliasFile()); }

    // Creates the installation's tables in the three databases. Throws
    // std::runtime_error when this build has no schema generator.
    void createSchema();
    // Whether createSchema() is available in this build.
    static bool schemaAvailable();

private:
    void createSqliteFiles();
    void createServerDatabases();
    void writeAliasFile();
    QString aliasSection(int database) const;
    void useParadoxBackOffice();
    void copyBackOfficeSchemaToParadox();

    Engine engine_;
    QTemporaryDir folder_;
    std::optional<FirebirdDatabase> firebirdBackOffice_;
    std::optional<OdbcTestDatabase> odbcBackOffice_;
    std::unique_ptr<store::Databases> databases_;
};

// Base of suites parameterized over Engine: fresh empty databases for every
// test. Instantiate with ZELVAR_INSTANTIATE_FOR_ENGINES(Suite).
class EngineTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { scratch_.emplace(GetParam()); }
    void TearDown() override { scratch_.reset(); }

    ScratchDatabases& scratch() { return *scratch_; }
    Engine engine() const { return GetParam(); }

private:
    std::optional<ScratchDatabases> scratch_;
};

}  // namespace zelvar::test

// The scratch databases themselves: empty every time, reached through their
// own alias file whatever the environment says.
#include "support/scratch_databases.h"

#include <gtest/gtest.h>

#include "store/error.h"
#include "store_test_helpers.h"
#include "support/scoped_environment.h"

namespace zelvar::test {
namespace {

// Runs once for each engine in testEngines(), with the test name taken from EngineName.
class ScratchDatabasesTest : public testing::TestWithParam<Engine> {};

// Two rounds: the first creates Sobra in every database, and the second must not find it. That
// shows each ScratchDatabases starts empty. ZELVAR_ALIASES points elsewhere throughout, and it
// must still hold the same value during each round and after both.
TEST_P(ScratchDatabasesTest, StartEmptyAndReadTheirOwnAliasFileLeavingTheEnvironmentAlone) {
    ScopedEnvironment outer("ZELVAR_ALIASES", QByteArray("/nao/existe/aliases.ini"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ScratchDatabases scratch(GetParam());
        EXPECT_EQ(qEnvironmentVariable("ZELVAR_ALIASES"), QStringLiteral("/nao/existe/aliases.ini"));
        for (store::Connection* db : {&scratch.confeccao(), &scratch.paf(), &scratch.balcao()}) {
            SCOPED_TRACE(db->databaseName().toStdString());
            // The only search path is the scratch alias file, not the one the environment names.
            EXPECT_EQ(db->aliasFile().searchPaths(), QStringList{scratch.aliasFile()});
            // Left behind by the first round, gone in the second.
            EXPECT_THROW(db->table(QStringLiteral("Sobra")), store::DbError);
            run(*db, QStringLiteral("CREATE TABLE Sobra (ID INTEGER PRIMARY KEY)"));
            run(*db, QStringLiteral("INSERT INTO Sobra (ID) VALUES (1)"));
        }
    }
    EXPECT_EQ(qEnvironmentVariable("ZELVAR_ALIASES"), QStringLiteral("/nao/existe/aliases.ini"));
}

// Skipped when the build has no schema generator. Otherwise the Installation schema must have
// created each sampled table in its own database.
TEST_P(ScratchDatabasesTest, InstallationSchemaHasTheTablesTheStepsName) {
    if (!ScratchDatabases::schemaAvailable())
        GTEST_SKIP() << "this build has no schema generator";
    ScratchDatabases scratch(GetParam(), ScratchDatabases::Schema::Installation);
    const std::pair<store::Connection*, const char*> samples[] = {
        {&scratch.confeccao(), "Cad_Produtos"},      {&scratch.confeccao(), "MovimentoPedidos"},
        {&scratch.paf(), "ECF_Venda_Cabecalho"},     {&scratch.paf(), "Sintegra_60M"},
        {&scratch.balcao(), "Pre_Venda_Cabecalho"},  {&scratch.balcao(), "Pessoa"},
    };
    for (const auto& [db, table] : samples) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(db->table(QString::fromLatin1(table)).exists());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ScratchDatabasesTest, testing::ValuesIn(testEngines()), EngineName{});

}  // namespace
}  // namespace zelvar::test

/*
 * Drives Cycle::tick against scratch databases of each engine. In each test one connection (back
 * office, point of sale or counter) starts out marked inactive and is kept unreachable by renaming
 * its section in the alias file or hiding a table. Every step is a CountingStep that records the
 * order steps ran in and the installation number each one saw. Each test checks which step group
 * runs while a database is down. It also checks that the tick that finds the database again
 * reopens it and upgrades its schema. The full set of steps then runs in that same tick.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/cycle.h"
#include "store/query.h"
#include "support/fake_clock.h"
#include "support/scratch_databases.h"

namespace zelvar::app {
namespace {

using test::Engine;
using test::ScratchDatabases;

// Stands in for every real step without touching a database. It appends its id and the context's
// NFECF to vectors owned by the fixture, so the call order and the installation number of each run
// can be compared after a tick.
class CountingStep final : public sync::Step {
public:
    CountingStep(StepId id, std::vector<StepId>& calls, std::vector<std::int32_t>& installationNumbers)
        : id_(id), calls_(calls), installationNumbers_(installationNumbers) {}
    void run(sync::StepContext& context) override {
        calls_.push_back(id_);
        installationNumbers_.push_back(context.NFECF);
    }

private:
    StepId id_;
    std::vector<StepId>& calls_;
    std::vector<std::int32_t>& installationNumbers_;
};

// A database that is unreachable until its alias comes back, as a server
// that starts after the program.
class CycleReconnectTest : public ::testing::TestWithParam<Engine> {
protected:
    // Points the back-office connection at the Retaguarda alias with a root user, then installs
    // one CountingStep per step id so every step of a tick is recorded.
    CycleReconnectTest() : scratch_(GetParam(), ScratchDatabases::Schema::Installation) {
        state_.databases.confeccao.setAlias(QStringLiteral("Retaguarda"));
        state_.databases.confeccao.setParams({QStringLiteral("USER NAME=root")});
        for (StepId id : kAllSteps)
            cycle_.setStep(id, std::make_unique<CountingStep>(id, calls_, installationNumbers_));
    }

    // An alias is made unreachable by renaming its section to name-fora, so a lookup by the real
    // name finds nothing; restoreAlias renames it back.
    void hideAlias(const QString& alias) { renameSection(alias, alias + QStringLiteral("-fora")); }
    void restoreAlias(const QString& alias) { renameSection(alias + QStringLiteral("-fora"), alias); }

    // Rewrites the whole alias file: reads it as UTF-8, swaps the bracketed header and truncates
    // before writing back. Only the exact header text is replaced, so a section that is not there
    // leaves the file unchanged.
    void renameSection(const QString& from, const QString& to) {
        QFile file(scratch_.aliasFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        text.replace(u'[' + from + u']', u'[' + to + u']');
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    ScratchDatabases scratch_;
    test::FakeClock clock_{QDateTime(QDate(2026, 12, 7), QTime(4, 29, 0))};
    AppState state_{scratch_.aliases()};
    std::vector<StepId> calls_;
    std::vector<std::int32_t> installationNumbers_;
    Cycle cycle_{state_, clock_};
};

// The counter steps; kFirstGroup holds the steps that run only with both the back office and the
// point of sale up. A full tick runs kFirstGroup and then kCounterGroup, eight steps in all.
const std::vector<StepId> kCounterGroup{StepId::Clientes, StepId::Prevendas};
const std::vector<StepId> kFirstGroup{StepId::Empresa,  StepId::Usuarios, StepId::Vendedor,
                                      StepId::Produtos, StepId::Vendas,   StepId::Estoque};

TEST_P(CycleReconnectTest, ABackOfficeOrPointOfSaleThatComesBackRunsTheFullCycle) {
    for (const QString& alias : {QStringLiteral("Retaguarda"), QStringLiteral("PAF")}) {
        const bool backOffice = alias == u"Retaguarda";
        // A reference to the availability flag of this pass's alias, so the same checks cover the
        // back office on the first pass and the point of sale on the second.
        bool& flag = backOffice ? state_.databases.ConfeccaoAtivo : state_.databases.PAFAtivo;
        flag = false;
        hideAlias(alias);
        calls_.clear();
        EXPECT_TRUE(cycle_.tick());
        EXPECT_FALSE(flag) << alias.toStdString() << " still unreachable";
        // With either of these databases down the whole first group is skipped, not just the steps
        // that touch it, while the counter group still runs.
        EXPECT_EQ(calls_, kCounterGroup) << "only the counter group runs";

        restoreAlias(alias);
        calls_.clear();
        EXPECT_TRUE(cycle_.tick());
        EXPECT_TRUE(flag) << alias.toStdString() << " reopened by the tick";
        // Once the alias is back, the same tick reopens the database and runs both groups in
        // order.
        std::vector<StepId> full = kFirstGroup;
        full.insert(full.end(), kCounterGroup.begin(), kCounterGroup.end());
        EXPECT_EQ(calls_, full);
    }
}

TEST_P(CycleReconnectTest, ACounterThatComesBackIsUpgradedAndItsStepsComeAlive) {
    state_.databases.BalcaoAtivo = false;
    hideAlias(QStringLiteral("Balcao"));
    EXPECT_TRUE(cycle_.tick());
    // With the counter unreachable, its steps are left disabled rather than merely passed over.
    EXPECT_EQ(calls_, kFirstGroup);
    EXPECT_FALSE(cycle_.isEnabled(StepId::Clientes));

    restoreAlias(QStringLiteral("Balcao"));
    calls_.clear();
    EXPECT_TRUE(cycle_.tick());
    EXPECT_TRUE(state_.databases.BalcaoAtivo);
    EXPECT_TRUE(cycle_.isEnabled(StepId::Clientes));
    EXPECT_TRUE(cycle_.isEnabled(StepId::Prevendas));
    // Eight calls means the counter steps, enabled again by the reconnection, ran in the tick that
    // reopened the counter. The column check shows the counter schema was upgraded on
    // reconnection.
    EXPECT_EQ(calls_.size(), 8u) << "the counter steps run in the same tick";
    EXPECT_NE(state_.databases.balcao.table(QStringLiteral("Pessoa")).column(QStringLiteral("ClienteDorvak")),
              nullptr)
        << "the counter got the columns start-up would have added";
}

// A back office that was down at start-up: the installation number changes
// what the products and stock steps write, so no step runs before it is read.
TEST_P(CycleReconnectTest, ABackOfficeThatComesBackIsReadForItsInstallationNumberFirst) {
    // The back office opens, but its installation number now sits in a renamed table. The
    // reconnection therefore counts as failed until ECF can be read again.
    store::Query::execute(scratch_.confeccao(), QStringLiteral("INSERT INTO ECF (NF) VALUES (203)"));
    store::Query::execute(scratch_.confeccao(), QStringLiteral("ALTER TABLE ECF RENAME TO ECF_fora"));
    state_.databases.ConfeccaoAtivo = false;
    state_.NFECF = 0;

    EXPECT_TRUE(cycle_.tick());
    EXPECT_FALSE(state_.databases.ConfeccaoAtivo) << "opened, but the installation number cannot be read";
    EXPECT_EQ(calls_, kCounterGroup);

    store::Query::execute(scratch_.confeccao(), QStringLiteral("ALTER TABLE ECF_fora RENAME TO ECF"));
    calls_.clear();
    installationNumbers_.clear();
    EXPECT_TRUE(cycle_.tick());
    EXPECT_TRUE(state_.databases.ConfeccaoAtivo);
    EXPECT_EQ(state_.NFECF, 203);
    ASSERT_EQ(calls_.size(), 8u);
    // Every recorded NFECF being 203 shows the number was read before the first step of the
    // reconnecting tick.
    for (std::int32_t number : installationNumbers_)
        EXPECT_EQ(number, 203) << "every step of the tick saw the installation number";
}

TEST_P(CycleReconnectTest, APointOfSaleThatComesBackGetsTheColumnsStartUpWouldHaveAdded) {
    state_.databases.PAFAtivo = false;
    hideAlias(QStringLiteral("PAF"));
    EXPECT_TRUE(cycle_.tick());
    restoreAlias(QStringLiteral("PAF"));
    EXPECT_TRUE(cycle_.tick());
    EXPECT_TRUE(state_.databases.PAFAtivo);
    // Each pair is a table and a column added by the point-of-sale schema upgrade, looked up
    // through the paf2 connection.
    for (const auto& [table, column] : {std::pair{"ECF_Funcionario", "SincronizacaoDorvak"},
                                        std::pair{"ECF_Operador", "SincronizacaoDorvak"},
                                        std::pair{"ECF_Venda_Detalhe", "SincronizacaoCancelado"},
                                        std::pair{"ECF_TIPO_PAGAMENTO", "CodigoDorvak"}}) {
        EXPECT_NE(state_.databases.paf2.table(QString::fromLatin1(table)).column(QString::fromLatin1(column)),
                  nullptr)
            << table << "." << column;
    }
}

// Runs every test of the fixture once per engine.
ZELVAR_INSTANTIATE_FOR_ENGINES(CycleReconnectTest);

}  // namespace
}  // namespace zelvar::app

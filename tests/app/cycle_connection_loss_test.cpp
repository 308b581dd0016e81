// A server connection lost during a tick: the tick fails, nothing of the
// step's transaction stays, and the next tick opens the connection again;
// a session the server ended while idle is reopened by the tick too.
#include <gtest/gtest.h>

#include <functional>

#include "app/cycle.h"
#include "store/query.h"
#include "store/transaction.h"
#include "support/connection_faults.h"
#include "support/fake_clock.h"
#include "support/scratch_databases.h"
#include "support/step_harness.h"

namespace zelvar::app {
namespace {

using test::Engine;
using test::ScratchDatabases;

class NoStep final : public sync::Step {
public:
    void run(sync::StepContext&) override {}
};

// Writes two rows into the point of sale in one transaction; the hook runs
// between them.
class TwoRowStep final : public sync::Step {
public:
    explicit TwoRowStep(std::function<void()>& between) : between_(between) {}
    void run(sync::StepContext& context) override {
        store::Transaction transaction(context.db.paf);
        store::Query::execute(context.db.paf,
                              QStringLiteral("INSERT INTO Marcas (ID) VALUES (%1)").arg(++next_));
        if (between_)
            between_();
        store::Query::execute(context.db.paf,
                              QStringLiteral("INSERT INTO Marcas (ID) VALUES (%1)").arg(++next_));
        transaction.commit();
    }

private:
    std::function<void()>& between_;
    int next_ = 100;
};

class CycleConnectionLossTest : public ::testing::TestWithParam<Engine> {
protected:
    CycleConnectionLossTest() : scratch_(GetParam(), ScratchDatabases::Schema::Installation) {
        state_.databases.confeccao.setAlias(QStringLiteral("Retaguarda"));
        state_.databases.confeccao.setParams({QStringLiteral("USER NAME=root")});
        for (StepId id : kAllSteps)
            cycle_.setStep(id, std::make_unique<NoStep>());
        cycle_.setStep(StepId::Produtos, std::make_unique<TwoRowStep>(between_));
    }

    void SetUp() override {
        if (!test::traits(GetParam()).hasServerConnections)
            GTEST_SKIP() << "a server connection";
        store::Query::execute(state_.databases.paf,
                              QStringLiteral("CREATE TABLE Marcas (ID INTEGER PRIMARY KEY)"));
    }

    QList<qint64> ids() {
        QList<qint64> found;
        for (const store::Record& row : test::rowsOf(state_.databases.paf, QStringLiteral("Marcas")))
            found << row.integer(QStringLiteral("ID"));
        return found;
    }

    ScratchDatabases scratch_;
    test::FakeClock clock_{QDateTime(QDate(2026, 12, 7), QTime(4, 29, 0))};
    AppState state_{scratch_.aliases()};
    std::function<void()> between_;
    Cycle cycle_{state_, clock_};
};

TEST_P(CycleConnectionLossTest, ATickWhoseConnectionIsKilledFailsWholeAndTheNextTickRunsOnANewConnection) {
    test::ConnectionKiller killer;
    store::Connection& paf = state_.databases.paf;
    between_ = [&] { killer.kill(paf); };
    EXPECT_FALSE(cycle_.tick());
    between_ = {};
    EXPECT_TRUE(paf.isLost());

    EXPECT_TRUE(cycle_.tick());
    EXPECT_EQ(ids(), (QList<qint64>{103, 104})) << "nothing of the killed tick, all of the next";

    // Killed while idle between ticks: the next tick finds it and opens again.
    killer.kill(paf);
    EXPECT_TRUE(cycle_.tick());
    EXPECT_EQ(ids(), (QList<qint64>{103, 104, 105, 106}));
}

ZELVAR_INSTANTIATE_FOR_ENGINES(CycleConnectionLossTest);

}  // namespace
}  // namespace zelvar::app

/*
 * Exercises Cycle without any real database. Aliases point at a missing file, so reconnection
 * attempts keep failing, and the three availability flags are set by hand to choose which steps a
 * tick runs. Each step is a StandInStep that records, into a shared Script, its id, the busy flag
 * and whether the sales button was enabled while it ran. It throws when its id is listed as
 * failing. A RecordingObserver collects the captions, failures and refusals Cycle reports.
 * Together they let the tests check ordering, the busy flag, captions, the guard, the daily task,
 * the stop flag and errorBoxText.
 */
#include "app/cycle.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "support/fake_clock.h"

namespace zelvar::app {
namespace {

// Records every call; fails or moves the clock when told.
struct Script {
    // Ids in the order their steps ran; the next two vectors get one entry per run in the same
    // order.
    std::vector<StepId> calls;
    std::vector<StepId> failing;
    std::vector<bool> busyDuringRun;
    std::vector<bool> salesEnabledDuringRun;
};

// Holds a reference to the fixture's Cycle pointer rather than the Cycle itself. The pointer is
// set before the steps are made, so it is valid by the time any step runs.
class StandInStep final : public sync::Step {
public:
    StandInStep(StepId id, Script& script, AppState& state, Cycle*& cycle)
        : id_(id), script_(script), state_(state), cycle_(cycle) {}
    void run(sync::StepContext&) override {
        script_.calls.push_back(id_);
        script_.busyDuringRun.push_back(state_.Sincronizando);
        // Asking the cycle during the run shows whether it disables the sales button while the
        // sales step runs.
        script_.salesEnabledDuringRun.push_back(cycle_->isEnabled(StepId::Vendas));
        // The throw comes after recording, so the failing step counts among the calls and its
        // message names the step.
        if (std::find(script_.failing.begin(), script_.failing.end(), id_) != script_.failing.end())
            throw std::runtime_error("falha simulada em " + stepName(id_).toStdString());
    }

private:
    StepId id_;
    Script& script_;
    AppState& state_;
    Cycle*& cycle_;
};

// Keeps only what the tests check: captions of completed steps, failures with their step and
// message, and tick refusals. Button changes and notes are ignored.
class RecordingObserver final : public CycleObserver {
public:
    void stepCompleted(StepId, const QString& caption) override { captions.push_back(caption); }
    void stepFailed(StepId id, const QString& message) override { failures.push_back({id, message}); }
    void buttonEnabled(StepId, bool) override {}
    void note(StepId, const QString&) override {}
    void tickRefused(const QString& message) override { refusals.push_back(message); }
    std::vector<QString> captions;
    std::vector<std::pair<StepId, QString>> failures;
    std::vector<QString> refusals;
};

class CycleTest : public ::testing::Test {
protected:
    CycleTest() {
        cyclePointer_ = &cycle_;
        for (StepId id : kAllSteps)
            cycle_.setStep(id, std::make_unique<StandInStep>(id, script_, state_, cyclePointer_));
        cycle_.setObserver(&observer_);
    }

    // A fake clock fixes the time completion captions show; advance moves it by seconds.
    test::FakeClock clock_{QDateTime(QDate(2026, 12, 7), QTime(4, 29, 0))};
    // Aliases that do not exist keep the reconnection attempts failing.
    AppState state_{store::AliasFile(QStringLiteral("/nonexistent/aliases.ini"))};
    Script script_;
    Cycle cycle_{state_, clock_};
    Cycle* cyclePointer_ = nullptr;
    RecordingObserver observer_;
};

// The steps that run only with both back office and point of sale up, in run order. Clientes and
// Prevendas follow them in a full tick.
const std::vector<StepId> kMasterAndSales{StepId::Empresa,  StepId::Usuarios, StepId::Vendedor,
                                          StepId::Produtos, StepId::Vendas,   StepId::Estoque};

struct Scenario {
    const char* name;
    bool confeccao;
    bool paf;
    bool balcao;
    bool salesEnabled;
    std::vector<StepId> expected;
};

// With the counter flag off, Clientes and Prevendas are skipped. With the sales button off, only
// Vendas drops out. With back office and point of sale off, only the counter pair runs.
TEST_F(CycleTest, RunsTheStepsInOrderByAvailability) {
    std::vector<StepId> full = kMasterAndSales;
    full.push_back(StepId::Clientes);
    full.push_back(StepId::Prevendas);
    const Scenario scenarios[] = {
        {"everything usable", true, true, true, true, full},
        {"no counter", true, true, false, true, kMasterAndSales},
        {"sales button disabled",
         true,
         true,
         false,
         false,
         {StepId::Empresa, StepId::Usuarios, StepId::Vendedor, StepId::Produtos, StepId::Estoque}},
        {"only the counter", false, false, true, true, {StepId::Clientes, StepId::Prevendas}},
    };
    for (const Scenario& s : scenarios) {
        state_.databases.ConfeccaoAtivo = s.confeccao;
        state_.databases.PAFAtivo = s.paf;
        state_.databases.BalcaoAtivo = s.balcao;
        cycle_.setEnabled(StepId::Vendas, s.salesEnabled);
        // Reset between scenarios so the calls compared belong to this tick alone.
        script_ = {};
        EXPECT_TRUE(cycle_.tick()) << s.name;
        EXPECT_EQ(script_.calls, s.expected) << s.name;
        EXPECT_FALSE(state_.Sincronizando) << s.name;
        // Every step ran under the busy flag, and the flag is cleared once the tick returns.
        for (bool busy : script_.busyDuringRun)
            EXPECT_TRUE(busy) << s.name;
    }
}

// A tick that finds the busy flag already set returns success, runs nothing and leaves the flag
// set.
TEST_F(CycleTest, ATickWhileBusyDoesNothing) {
    state_.Sincronizando = true;
    EXPECT_TRUE(cycle_.tick());
    EXPECT_TRUE(script_.calls.empty());
    EXPECT_TRUE(state_.Sincronizando);
}

// A throwing step ends the tick there, so Estoque and the counter pair never run. The failure
// reaches the observer once, the busy flag is cleared and the step stays enabled, so the next tick
// runs all eight.
TEST_F(CycleTest, AFailingStepEndsTheTickIsReportedOnceAndBlocksNothing) {
    script_.failing = {StepId::Vendas};
    EXPECT_FALSE(cycle_.tick());
    const std::vector<StepId> upToSales{StepId::Empresa, StepId::Usuarios, StepId::Vendedor, StepId::Produtos,
                                        StepId::Vendas};
    EXPECT_EQ(script_.calls, upToSales);
    ASSERT_EQ(observer_.failures.size(), 1u);
    // The observer gets the exception text with a full stop added, as errorBoxText does.
    EXPECT_EQ(observer_.failures[0].second, QStringLiteral("falha simulada em Vendas."));
    EXPECT_FALSE(state_.Sincronizando);
    EXPECT_TRUE(cycle_.isEnabled(StepId::Vendas));
    EXPECT_EQ(cycle_.caption(StepId::Vendas), QStringLiteral("Vendas")) << "a failed step keeps its caption";

    script_ = {};
    EXPECT_TRUE(cycle_.tick());
    EXPECT_EQ(script_.calls.size(), 8u) << "the next tick runs the whole cycle";
}

// A step that did its work but left some items out (a product refused, a
// receipt the back office cannot take) fails, and is reported at every tick,
// without keeping sales, stock or the counter from running.
TEST_F(CycleTest, AStepThatLeftItemsOutFailsButTheOthersStillRun) {
    // Throws ItemsLeftOut, which, unlike a plain exception, lets the tick carry on with the
    // remaining steps.
    struct LeavesOneOut final : sync::Step {
        void run(sync::StepContext&) override {
            throw sync::ItemsLeftOut(store::ErrorKind::Statement, QStringLiteral("o PAF recusou o produto 123"));
        }
    };
    cycle_.setStep(StepId::Produtos, std::make_unique<LeavesOneOut>());
    for (int tick = 1; tick <= 2; ++tick) {
        script_ = {};
        observer_.failures.clear();
        // The tick still reports failure and the other seven steps all run. Because the step never
        // completes, the same single failure comes again on the second tick.
        EXPECT_FALSE(cycle_.tick()) << "tick " << tick;
        EXPECT_EQ(script_.calls,
                  (std::vector<StepId>{StepId::Empresa, StepId::Usuarios, StepId::Vendedor, StepId::Vendas,
                                       StepId::Estoque, StepId::Clientes, StepId::Prevendas}))
            << "tick " << tick;
        ASSERT_EQ(observer_.failures.size(), 1u) << "tick " << tick;
        EXPECT_EQ(observer_.failures[0].first, StepId::Produtos);
        EXPECT_EQ(observer_.failures[0].second, QStringLiteral("o PAF recusou o produto 123."));
        EXPECT_EQ(cycle_.caption(StepId::Produtos), QStringLiteral("Produtos")) << "no completion time";
        EXPECT_FALSE(state_.Sincronizando);
    }
}

// Vendas runs with its button disabled, and Empresa afterwards sees it enabled again, so click
// restores the button once the step ends.
TEST_F(CycleTest, TheSalesButtonIsDisabledWhileItsStepRuns) {
    EXPECT_TRUE(cycle_.click(StepId::Vendas));
    EXPECT_TRUE(cycle_.click(StepId::Empresa));
    EXPECT_EQ(script_.salesEnabledDuringRun, (std::vector<bool>{false, true}));
    EXPECT_TRUE(cycle_.isEnabled(StepId::Vendas));
}

// A completed step's caption is its display name with the clock time in day/month hour:minute
// form; advancing 360 seconds moves 04:29 to 04:35.
TEST_F(CycleTest, ACompletedStepShowsItsNameAndTime) {
    EXPECT_TRUE(cycle_.click(StepId::Usuarios));
    EXPECT_EQ(cycle_.caption(StepId::Usuarios), QStringLiteral("Usuários (07/12 04:29)"));
    clock_.advance(360);
    EXPECT_TRUE(cycle_.click(StepId::Prevendas));
    EXPECT_EQ(cycle_.caption(StepId::Prevendas), QStringLiteral("Pré vendas (07/12 04:35)"));
}

// Steps set to null are disabled by disableStepsWithoutHandler and stay disabled even when enabled
// later. A tick skips them, still succeeds and lists them in notRunInLastTick.
TEST_F(CycleTest, AStepWithoutHandlerNeverClaimsCompletion) {
    cycle_.setStep(StepId::Usuarios, nullptr);
    cycle_.setStep(StepId::Clientes, nullptr);
    cycle_.disableStepsWithoutHandler();
    cycle_.setEnabled(StepId::Clientes, true);  // as a counter that opens would
    EXPECT_FALSE(cycle_.isEnabled(StepId::Usuarios));
    EXPECT_FALSE(cycle_.isEnabled(StepId::Clientes)) << "a button without a step never comes alive";

    EXPECT_TRUE(cycle_.tick()) << "the steps that exist all ran";
    EXPECT_EQ(script_.calls, (std::vector<StepId>{StepId::Empresa, StepId::Vendedor, StepId::Produtos,
                                                  StepId::Vendas, StepId::Estoque, StepId::Prevendas}));
    EXPECT_EQ(cycle_.notRunInLastTick(), (std::vector<StepId>{StepId::Usuarios, StepId::Clientes}));
    EXPECT_EQ(cycle_.caption(StepId::Usuarios), QStringLiteral("Usuários")) << "no completion time";
    EXPECT_EQ(cycle_.caption(StepId::Clientes), QStringLiteral("Clientes"));
    EXPECT_EQ(cycle_.caption(StepId::Vendedor), QStringLiteral("Vendedores (07/12 04:29)"));

    // Clicking a step without a handler fails as a step failure, not a guard refusal, and leaves
    // the busy flag clear.
    EXPECT_FALSE(cycle_.click(StepId::Usuarios));
    ASSERT_EQ(observer_.failures.size(), 1u);
    EXPECT_EQ(observer_.failures[0].second,
              QStringLiteral("A etapa \"Usuários\" não está disponível nesta versão."));
    EXPECT_EQ(cycle_.caption(StepId::Usuarios), QStringLiteral("Usuários"));
    EXPECT_FALSE(state_.Sincronizando);
}

// While the guard returns a message, tick and click both fail and report it as a refusal, never as
// a step failure. Once it returns nothing, the tick runs all eight steps after one call to the
// guard.
TEST_F(CycleTest, AGuardThatRefusesKeepsEveryStepFromRunning) {
    std::optional<QString> refusal = QStringLiteral("Outro sincronizador já trabalha nesta instalação");
    int asked = 0;
    cycle_.setGuard([&] {
        ++asked;
        return refusal;
    });
    EXPECT_FALSE(cycle_.tick());
    EXPECT_FALSE(cycle_.click(StepId::Produtos));
    EXPECT_TRUE(script_.calls.empty());
    EXPECT_EQ(observer_.refusals, (std::vector<QString>{*refusal, *refusal}));
    EXPECT_TRUE(observer_.failures.empty());
    EXPECT_EQ(cycle_.caption(StepId::Produtos), QStringLiteral("Produtos"));
    EXPECT_FALSE(state_.Sincronizando);

    refusal.reset();
    asked = 0;
    EXPECT_TRUE(cycle_.tick());
    EXPECT_EQ(script_.calls.size(), 8u);
    EXPECT_EQ(asked, 1) << "asked once per tick, not per step";
}

// A stop asked for while a step runs lets that step finish and no other start.
// The daily summaries import runs at start-up and again at the first tick of
// each later day, before the steps; a failure is reported and tried again at
// the next tick.
TEST_F(CycleTest, TheDailyTaskRunsAtTheFirstTickOfEachNewDayBeforeTheSteps) {
    std::vector<std::size_t> runs;  // the steps called before each run of the task
    bool fail = false;
    // The date passed with the task is the last day it ran, so the first tick of that same day
    // skips it.
    cycle_.setDailyTask(
        [&] {
            EXPECT_TRUE(state_.Sincronizando) << "under the busy flag";
            runs.push_back(script_.calls.size());
            if (fail)
                throw std::runtime_error("PDV60Mestre recusou a linha");
        },
        clock_.now().date());  // start-up ran it today
    cycle_.tick();
    EXPECT_TRUE(runs.empty()) << "start-up already ran it today";

    // A day later the task runs before any step: the call count it saw equals the count before the
    // tick. A second tick that day leaves it alone.
    clock_.advance(24 * 3600);
    const std::size_t callsBefore = script_.calls.size();
    cycle_.tick();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.back(), callsBefore) << "before the steps";
    cycle_.tick();
    EXPECT_EQ(runs.size(), 1u) << "once a day";

    // A throwing task is reported as a refusal containing its message, and the day is not marked
    // done. The next tick runs it again, so runs reaches 3 counting the failed attempt.
    clock_.advance(24 * 3600);
    fail = true;
    cycle_.tick();
    ASSERT_EQ(observer_.refusals.size(), 1u);
    EXPECT_TRUE(observer_.refusals.back().contains(QStringLiteral("PDV60Mestre recusou a linha")));
    fail = false;
    cycle_.tick();
    EXPECT_EQ(runs.size(), 3u) << "a failed day is tried again at the next tick";
    cycle_.tick();
    EXPECT_EQ(runs.size(), 3u);
}

// The stop flag is checked between steps. The Stopper in place of Produtos sets it and still
// completes, no later step starts and the tick counts as successful. Later ticks run nothing while
// the flag stays set.
TEST_F(CycleTest, AStopFlagSetDuringAStepEndsTheTickAfterIt) {
    std::atomic<bool> stop{false};
    cycle_.setStopFlag(&stop);
    struct Stopper final : sync::Step {
        std::atomic<bool>& stop;
        explicit Stopper(std::atomic<bool>& s) : stop(s) {}
        void run(sync::StepContext&) override { stop = true; }
    };
    cycle_.setStep(StepId::Produtos, std::make_unique<Stopper>(stop));
    EXPECT_TRUE(cycle_.tick());
    // Produtos is absent from calls because the Stopper records nothing; its caption shows it
    // finished.
    EXPECT_EQ(script_.calls, (std::vector<StepId>{StepId::Empresa, StepId::Usuarios, StepId::Vendedor}));
    EXPECT_EQ(cycle_.caption(StepId::Produtos), QStringLiteral("Produtos (07/12 04:29)"))
        << "the step finished";
    EXPECT_FALSE(state_.Sincronizando);

    script_ = {};
    EXPECT_TRUE(cycle_.tick());
    EXPECT_TRUE(script_.calls.empty()) << "no new tick once stopping";
}

// A full stop is appended only when the last character sorts after '.' in character order. 'u' and
// '5' do, while '.', '!' and ')' do not, and an empty text stays empty.
TEST(ErrorBoxText, AddsAFullStopAfterACharacterThatSortsAfterIt) {
    EXPECT_EQ(errorBoxText(QStringLiteral("Falhou")), QStringLiteral("Falhou."));
    EXPECT_EQ(errorBoxText(QStringLiteral("Falhou.")), QStringLiteral("Falhou."));
    EXPECT_EQ(errorBoxText(QStringLiteral("Falhou!")), QStringLiteral("Falhou!"));
    EXPECT_EQ(errorBoxText(QStringLiteral("(a)")), QStringLiteral("(a)")) << "')' sorts before '.'";
    EXPECT_EQ(errorBoxText(QStringLiteral("código 5")), QStringLiteral("código 5."));
    EXPECT_EQ(errorBoxText(QString()), QString());
}

}  // namespace
}  // namespace zelvar::app

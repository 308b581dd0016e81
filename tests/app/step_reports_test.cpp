/*
 * Tests that a Cycle keeps a report for every step run by click, and that the text helpers turn
 * durations and reports into the lines shown to the user. ReportingStep writes fixed counts and
 * one note into context.report, then returns or throws, as its Ending says. StepReportsTest
 * installs such steps on a Cycle built over an AppState and a SystemClock. The tests then read
 * recentReports(), which keeps the runs in click order.
 */
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <stdexcept>

#include "app/cycle.h"
#include "app/step_report_text.h"

namespace zelvar::app {
namespace {

// Writes what it is told into the report, says one thing, and fails when told.
class ReportingStep final : public sync::Step {
public:
    // Chooses how run ends once the report is written: it returns, it throws ItemsLeftOut, or it
    // throws a plain runtime_error.
    enum class Ending { Completes, LeavesItemsOut, Fails };
    explicit ReportingStep(Ending ending) : ending_(ending) {}
    // Everything is written to the report before either throw, so the failed runs can show that
    // what moved before the failure is kept.
    void run(sync::StepContext& context) override {
        context.report.read(QStringLiteral("Cad_Produtos"), 7);
        context.report.inserted(QStringLiteral("Produto"), 3);
        context.report.updated(QStringLiteral("Produto"), 2);
        // deleted is called without a count, and the expected summary reads "Estoque: 1 excluído",
        // so this call counts as one row.
        context.report.deleted(QStringLiteral("Estoque"));
        context.note(QStringLiteral("3 produtos novos"));
        if (ending_ == Ending::LeavesItemsOut)
            throw sync::ItemsLeftOut(store::ErrorKind::Data, QStringLiteral("o PAF recusou 1 produto"));
        if (ending_ == Ending::Fails)
            throw std::runtime_error("o servidor caiu");
    }

private:
    Ending ending_;
};

class StepReportsTest : public ::testing::Test {
protected:
    void install(StepId id, ReportingStep::Ending ending) {
        cycle_.setStep(id, std::make_unique<ReportingStep>(ending));
    }
    sync::SystemClock clock_;
    AppState state_{store::AliasFile()};
    Cycle cycle_{state_, clock_};
};

TEST_F(StepReportsTest, EveryRunIsKeptWithWhatMovedWhatItSaidAndHowItEnded) {
    install(StepId::Empresa, ReportingStep::Ending::Completes);
    install(StepId::Produtos, ReportingStep::Ending::LeavesItemsOut);
    install(StepId::Estoque, ReportingStep::Ending::Fails);
    // Only the step that returns makes click return true; both throwing endings make it return
    // false.
    EXPECT_TRUE(cycle_.click(StepId::Empresa));
    EXPECT_FALSE(cycle_.click(StepId::Produtos));
    EXPECT_FALSE(cycle_.click(StepId::Estoque));

    const auto& kept = cycle_.recentReports();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].id, StepId::Empresa);
    EXPECT_EQ(kept[1].id, StepId::Produtos);
    EXPECT_EQ(kept[2].id, StepId::Estoque);

    const sync::StepReport& completed = kept[0].report;
    EXPECT_TRUE(completed.error.isEmpty());
    EXPECT_EQ(completed.notes, QStringList{QStringLiteral("3 produtos novos")});
    // Cad_Produtos was only read: it is still listed as a table, but moved() is false, so the
    // summary below names only Produto and Estoque.
    ASSERT_EQ(completed.tables().size(), 3u);
    EXPECT_EQ(completed.tables()[0].table, QStringLiteral("Cad_Produtos"));
    EXPECT_EQ(completed.tables()[0].read, 7);
    EXPECT_FALSE(completed.tables()[0].moved());
    EXPECT_EQ(completed.summary(), QStringLiteral("Produto: 3 incluídos, 2 alterados; Estoque: 1 excluído"));

    // The thrown message has no final period and the kept error has one, so the cycle adds it to
    // both kinds of exception.
    EXPECT_EQ(kept[1].report.error, QStringLiteral("o PAF recusou 1 produto."));
    EXPECT_EQ(kept[1].report.summary(), completed.summary()) << "what moved before the failure is still said";
    EXPECT_EQ(kept[2].report.error, QStringLiteral("o servidor caiu."));
}

TEST_F(StepReportsTest, AStepWithoutAHandlerLeavesAFailedRecordAndOnlyTheLastRunsAreKept) {
    // No step was installed for Usuarios, yet the click still leaves a report, marked with a
    // non-empty error.
    EXPECT_FALSE(cycle_.click(StepId::Usuarios));
    ASSERT_EQ(cycle_.recentReports().size(), 1u);
    EXPECT_FALSE(cycle_.recentReports().back().report.error.isEmpty());

    install(StepId::Empresa, ReportingStep::Ending::Completes);
    // With the failed Usuarios run already kept, these clicks make kKeptReports + 1 runs. Only the
    // last kKeptReports remain, so Usuarios falls off the front.
    for (std::size_t i = 0; i < Cycle::kKeptReports; ++i)
        cycle_.click(StepId::Empresa);
    ASSERT_EQ(cycle_.recentReports().size(), Cycle::kKeptReports);
    EXPECT_EQ(cycle_.recentReports().front().id, StepId::Empresa) << "the oldest run went first";
}

TEST(StepReportText, DurationsAndLinesReadAsAStoreEmployeeReadsThem) {
    using std::chrono::milliseconds;
    const struct {
        long long ms;
        const char* text;
    } durations[] = {{0, "0,0 s"}, {430, "0,4 s"}, {9'949, "9,9 s"}, {12'400, "12 s"},
                     {59'600, "1 min 0 s"}, {108'000, "1 min 48 s"}, {3'725'000, "62 min 5 s"}};
    for (const auto& d : durations)
        EXPECT_EQ(durationText(milliseconds(d.ms)), QString::fromUtf8(d.text)) << d.ms;

    sync::StepReport nothing;
    nothing.duration = milliseconds(150);
    // A report with no table moved and no error reads "nada mudou", followed by its duration.
    EXPECT_EQ(reportLine(QStringLiteral("Vendas (13/12 08:15)"), nothing),
              QStringLiteral("Vendas (13/12 08:15): nada mudou (0,1 s)"));

    sync::StepReport moved;
    moved.updated(QStringLiteral("ECF_Empresa"));
    moved.notes << QStringLiteral("empresa copiada para o PAF");
    moved.duration = milliseconds(2'345);
    // Moved tables come first, then an em dash and the notes, then the duration in parentheses.
    EXPECT_EQ(reportLine(QStringLiteral("Empresa (13/12 08:15)"), moved),
              QStringLiteral("Empresa (13/12 08:15): ECF_Empresa: 1 alterado — empresa copiada para o PAF (2,3 s)"));

    moved.error = QStringLiteral("o PAF não responde.");
    // Once error is set, the line shows the error in place of the tables and notes, but it keeps
    // the duration.
    EXPECT_EQ(reportLine(QStringLiteral("Empresa"), moved),
              QStringLiteral("Empresa: erro: o PAF não responde. (2,3 s)"));
}

}  // namespace
}  // namespace zelvar::app

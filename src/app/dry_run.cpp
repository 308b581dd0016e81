/*
 * Runs one synchronization tick against the installation's databases with every connection
 * simulating writes, printing each completed step's report on standard output and sending failures
 * to standard error through logFailure. runDryRun opens the databases for reading, stops when
 * columns that start-up adds are missing, then keeps simulated rows so later steps read what
 * earlier ones would have written. It then builds a Cycle with a PlanObserver, ticks it once and
 * prints the fiscal-summary plan. The exit code is 0 only when the tick completed, no step lacked
 * a handler, the summary plan was read and start-up showed no messages.
 */
#include "app/dry_run.h"

#include <QTextStream>

#include "app/app_state.h"
#include "app/console_startup_ui.h"
#include "app/cycle.h"
#include "app/failure_log.h"
#include "app/schema_upgrade.h"
#include "app/startup.h"
#include "app/step_report_text.h"
#include "export/client_rows.h"
#include "export/pending_movements.h"
#include "export/simulated_products.h"
#include "sales/daily_summaries.h"

namespace zelvar::app {

namespace {

// One stream shared by every writer in this file, built on first use, so output order and flushes
// stay consistent.
QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// Every step's plan on standard output, its failure on standard error.
class PlanObserver final : public CycleObserver {
public:
    explicit PlanObserver(const sync::Clock& clock) : clock_(clock) {}
    void stepCompleted(StepId, const QString&) override {}
    // Standard output is flushed before the failure goes to standard error, so the plan printed so
    // far comes before the failure line on a shared terminal.
    void stepFailed(StepId id, const QString& message) override {
        out().flush();
        logFailure(clock_.now(), stepName(id), message);
    }
    // Only completed runs are printed here; a failed run has already reached stepFailed, which
    // Cycle calls before stepReported.
    void stepReported(const StepRecord& record) override {
        if (record.report.error.isEmpty())
            out() << reportLine(stepName(record.id), record.report) << Qt::endl;
    }
    // dailyTaskFailed is not overridden, and its default forwards here, so a failed daily task is
    // also logged under this label.
    void tickRefused(const QString& message) override {
        out().flush();
        logFailure(clock_.now(), QStringLiteral("Simulação"), message);
    }
    void buttonEnabled(StepId, bool) override {}
    void note(StepId, const QString&) override {}

private:
    const sync::Clock& clock_;
};

// The days of fiscal summaries the next start-up would copy.
void planSummaries(store::Databases& db) {
    // Without both the back office and the point of sale there is nothing to plan, and nothing is
    // printed.
    if (!db.ConfeccaoAtivo || !db.PAFAtivo)
        return;
    // Totals over all days: two days with 1 and 3 master rows give 4.
    int masters = 0;
    int analytic = 0;
    const QList<sales::MissingSummaryDay> days = sales::summariesToImport(db);
    for (const sales::MissingSummaryDay& day : days) {
        masters += day.masters;
        analytic += day.analytic;
    }
    out() << QStringLiteral(
                 "Resumos diários (na próxima inicialização): %1 dias, %2 linhas de PDV60Mestre e %3 de "
                 "PDV60Analitico a incluir")
                 .arg(days.size())
                 .arg(masters)
                 .arg(analytic)
          << Qt::endl;
}

}  // namespace

int runDryRun(const HeadlessOptions& options) {
    AppState state(options.aliases);
    ConsoleStartupUi ui;
    StartUp startUp(state, ui);
    const StartupOutcome outcome = startUp.openForReading();
    // Only an unexpected error ends the run here; messages shown during start-up are counted into
    // the exit code at the end.
    if (outcome.unexpectedError)
        return 1;
    store::Databases& db = state.databases;
    // With writes simulated, nothing can add these columns, so the run stops early and names the
    // missing ones.
    const QStringList missing = columnsStartUpWouldAdd(db);
    if (!missing.isEmpty()) {
        QTextStream(stderr) << QStringLiteral(
                                   "A simulação precisa das colunas que a inicialização do programa "
                                   "acrescenta, e que faltam: %1. Rode zelvar --once uma vez antes.")
                                   .arg(missing.join(QStringLiteral(", ")))
                            << Qt::endl;
        return 1;
    }
    // Set before any step runs, so no step issues a real write.
    for (store::Connection* connection : {&db.confeccao, &db.paf, &db.balcao, &db.paf2})
        connection->setSimulatesWrites(true);
    // What a step writes, a later one reads: the simulated rows those read
    // are kept for them.
    exporting::keepPendingMovements(db.confeccao);
    exporting::keepSimulatedClients(db);
    exporting::keepSimulatedProducts(db);

    sync::SystemClock clock;
    PlanObserver observer(clock);
    Cycle cycle(state, clock);
    cycle.setObserver(&observer);
    cycle.installRegisteredSteps();
    // The Cycle constructor leaves counter steps disabled, and reconnect enables them only when it
    // opens the counter itself; a counter already open at start-up needs this call.
    if (db.BalcaoAtivo)
        cycle.enableCounterSteps();
    // No guard is set, so the tick is never refused; false means a step failed or left items out.
    const bool completed = cycle.tick();
    bool summariesPlanned = true;
    // A database error while reading the summaries is logged and makes the exit code 1, but the
    // closing line is still printed.
    try {
        planSummaries(db);
    } catch (const store::DbError& error) {
        summariesPlanned = false;
        logFailure(clock.now(), QStringLiteral("Resumos diários"), error.message());
    }
    out() << QStringLiteral("Simulação: nada foi gravado.") << Qt::endl;
    // runGroup records steps without a handler here instead of failing, so they must be checked
    // separately.
    const bool everyStepRan = cycle.notRunInLastTick().empty();
    return completed && everyStepRan && summariesPlanned && outcome.messagesShown == 0 ? 0 : 1;
}

}  // namespace zelvar::app

#include "app/dry_run.h"

#include <QHash>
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
#include "sales/daily_summaries.h"

namespace zelvar::app {

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// The rows a plan inserts into a table of that name, in any database.
std::int64_t insertedInto(const sync::StepReport& report, const QString& table) {
    std::int64_t rows = 0;
    for (const sync::TableCounts& counts : report.tables()) {
        if (counts.table.startsWith(table + QStringLiteral(" (")))
            rows += counts.inserted;
    }
    return rows;
}

// What a step's plan cannot see of the earlier steps' plans: each is worked
// out from the databases as they are, while the real cycle runs a step after
// the earlier ones wrote. (The stock step counts the movements the sales
// step would write, and the pre-sales step finds the clients the clients step
// would create: see pending_movements.h and client_rows.h.)
QString unseenEarlierWork(StepId id, const QHash<int, sync::StepReport>& earlier) {
    const auto plan = [&earlier](StepId step) { return earlier.value(static_cast<int>(step)); };
    QStringList unseen;
    if (id == StepId::Prevendas) {
        if (const std::int64_t products = insertedInto(plan(StepId::Produtos), QStringLiteral("Produto")))
            unseen << QStringLiteral("os produtos novos que Produtos gravaria (%1 linhas)").arg(products);
    }
    if (unseen.isEmpty())
        return {};
    return QStringLiteral("  (este plano não conta %1: a execução real os verá)")
        .arg(unseen.join(QStringLiteral(" nem ")));
}

// Every step's plan on standard output, its failure on standard error.
class PlanObserver final : public CycleObserver {
public:
    explicit PlanObserver(const sync::Clock& clock) : clock_(clock) {}
    void stepCompleted(StepId, const QString&) override {}
    void stepFailed(StepId id, const QString& message) override {
        out().flush();
        logFailure(clock_.now(), stepName(id), message);
    }
    void stepReported(const StepRecord& record) override {
        if (record.report.error.isEmpty()) {
            out() << reportLine(stepName(record.id), record.report) << Qt::endl;
            if (const QString unseen = unseenEarlierWork(record.id, planned_); !unseen.isEmpty())
                out() << unseen << Qt::endl;
        }
        planned_.insert(static_cast<int>(record.id), record.report);
    }
    void tickRefused(const QString& message) override {
        out().flush();
        logFailure(clock_.now(), QStringLiteral("Simulação"), message);
    }
    void buttonEnabled(StepId, bool) override {}
    void note(StepId, const QString&) override {}

private:
    const sync::Clock& clock_;
    QHash<int, sync::StepReport> planned_;  // by step
};

// The days of fiscal summaries the next start-up would copy.
void planSummaries(store::Databases& db) {
    if (!db.ConfeccaoAtivo || !db.PAFAtivo)
        return;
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
    if (outcome.unexpectedError)
        return 1;
    store::Databases& db = state.databases;
    const QStringList missing = columnsStartUpWouldAdd(db);
    if (!missing.isEmpty()) {
        QTextStream(stderr) << QStringLiteral(
                                   "A simulação precisa das colunas que a inicialização do programa "
                                   "acrescenta, e que faltam: %1. Rode zelvar --once uma vez antes.")
                                   .arg(missing.join(QStringLiteral(", ")))
                            << Qt::endl;
        return 1;
    }
    for (store::Connection* connection : {&db.confeccao, &db.paf, &db.balcao, &db.paf2})
        connection->setSimulatesWrites(true);
    exporting::keepPendingMovements(db.confeccao);
    exporting::keepSimulatedClients(db);

    sync::SystemClock clock;
    PlanObserver observer(clock);
    Cycle cycle(state, clock);
    cycle.setObserver(&observer);
    cycle.installRegisteredSteps();
    if (db.BalcaoAtivo)
        cycle.enableCounterSteps();
    const bool completed = cycle.tick();
    bool summariesPlanned = true;
    try {
        planSummaries(db);
    } catch (const store::DbError& error) {
        summariesPlanned = false;
        logFailure(clock.now(), QStringLiteral("Resumos diários"), error.message());
    }
    out() << QStringLiteral("Simulação: nada foi gravado.") << Qt::endl;
    const bool everyStepRan = cycle.notRunInLastTick().empty();
    return completed && everyStepRan && summariesPlanned && outcome.messagesShown == 0 ? 0 : 1;
}

}  // namespace zelvar::app

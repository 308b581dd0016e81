// An idle `--once` over the benchmark installation: start-up and one cycle
// with nothing to do, after a first one that brought every target up to
// date. Prints the statements the server took and the wall-clock time. Then
// the idle ticks of a program that stays running (the tray program, the
// service): its second and third cycles, the stock step apart from the others.

#include <QTemporaryDir>
#include <map>

#include "app/console_startup_ui.h"
#include "app/headless.h"
#include "app/session.h"
#include "export_bench.h"

namespace zelvar::bench {
namespace {

// One `--once`, as the program runs it in the installation's folder (its
// settings file beside the alias file); its exit status.
int runOnce(const BenchContext& context, bool everyStep) {
    app::HeadlessOptions options;
    options.verbose = everyStep;  // a line for every step, even one that moved nothing
    options.executablePath = QStringLiteral("zelvar_bench");
    options.aliases = store::AliasFile(exporting::aliasFile(context));
    const QString before = QDir::currentPath();
    QDir::setCurrent(context.workFolder);
    const int status = app::runOnce(options);
    QDir::setCurrent(before);
    return status;
}

// Each step's time in the last tick, by step.
class StepTimes final : public app::CycleObserver {
public:
    void stepCompleted(app::StepId, const QString&) override {}
    void stepFailed(app::StepId id, const QString& message) override {
        failures_ << app::stepName(id) + QStringLiteral(": ") + message;
    }
    void buttonEnabled(app::StepId, bool) override {}
    void note(app::StepId, const QString&) override {}
    void stepReported(const app::StepRecord& record) override {
        milliseconds_[record.id] = static_cast<double>(record.report.duration.count());
    }

    void clear() { milliseconds_.clear(); }
    double of(app::StepId id) const {
        const auto found = milliseconds_.find(id);
        return found == milliseconds_.end() ? 0.0 : found->second;
    }
    double allBut(app::StepId id) const {
        double sum = 0;
        for (const auto& [step, ms] : milliseconds_)
            sum += step == id ? 0.0 : ms;
        return sum;
    }
    const QStringList& failures() const { return failures_; }

private:
    std::map<app::StepId, double> milliseconds_;
    QStringList failures_;
};

// A program that stays running: start-up and a first cycle, then two more
// ticks with nothing to do, each measured.
void runningProgram(const BenchContext& context, store::Databases& db) {
    const QString before = QDir::currentPath();
    QDir::setCurrent(context.workFolder);
    sync::SystemClock clock;
    app::ConsoleStartupUi ui;
    StepTimes times;
    app::Session session(clock, times, ui, store::AliasFile(exporting::aliasFile(context)));
    session.start({QStringLiteral("zelvar_bench"), /*registersAutostart=*/false});
    session.cycle().tick();
    for (int tick = 2; tick <= 3; ++tick) {
        times.clear();
        double seconds = 0;
        const exporting::CounterDelta counters = exporting::countersAcross(
            db.paf, [&] { seconds = exporting::secondsOf([&] { session.cycle().tick(); }); });
        context.out << QStringLiteral(
                           "programa em execução, ciclo %1 sem nada a fazer: %2 s, %3 comandos no servidor, "
                           "%4 UPDATE; estoque %5 ms, as demais etapas %6 ms\n")
                           .arg(tick)
                           .arg(seconds, 0, 'f', 3)
                           .arg(counters.statements)
                           .arg(counters.updates)
                           .arg(times.of(app::StepId::Estoque), 0, 'f', 0)
                           .arg(times.allBut(app::StepId::Estoque), 0, 'f', 0);
        context.out.flush();
    }
    for (const QString& failure : times.failures())
        context.out << QStringLiteral("falha: %1\n").arg(failure);
    QDir::setCurrent(before);
}

}  // namespace

ZELVAR_BENCHMARK("idle") {
    exporting::ensureInstallation(context);
    demo::writeConfiguration(context.workFolder);
    // The program's own settings and logs stay in a scratch folder.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const double first = exporting::secondsOf([&] { runOnce(context, false); });
    context.out << QStringLiteral("primeiro --once (atualiza tudo): %1 s\n").arg(first, 0, 'f', 3);

    std::unique_ptr<store::Databases> db = exporting::connect(context);
    store::ConnectionUse pointOfSale(db->paf);
    for (int run = 1; run <= 2; ++run) {
        int status = 0;
        double seconds = 0;
        const exporting::CounterDelta counters = exporting::countersAcross(
            db->paf, [&] { seconds = exporting::secondsOf([&] { status = runOnce(context, true); }); });
        context.out << QStringLiteral(
                           "--once sem nada a fazer: %1 s, %2 comandos no servidor, "
                           "%3 UPDATE, saída %4\n")
                           .arg(seconds, 0, 'f', 3)
                           .arg(counters.statements)
                           .arg(counters.updates)
                           .arg(status);
        context.out.flush();
    }
    runningProgram(context, *db);
    return 0;
}

}  // namespace zelvar::bench

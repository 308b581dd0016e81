#include "app/headless.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <optional>
#include <vector>

#include "app/console_startup_ui.h"
#include "app/cycle.h"
#include "app/failure_log.h"
#include "app/session.h"
#include "app/startup.h"
#include "app/step_report_text.h"

namespace zelvar::app {

namespace {

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

QString oneLine(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// One line per step on standard error, which the journal keeps under a
// service manager: the step's caption (its name and time), what it moved and
// what it said, and the time it took. A step that moved nothing is left out
// unless verbose; a failure is logged with its date and the error.
class ConsoleObserver final : public CycleObserver {
public:
    ConsoleObserver(const sync::Clock& clock, bool verbose) : clock_(clock), verbose_(verbose) {}
    void stepCompleted(StepId id, const QString& caption) override {
        caption_ = caption;
        captionOf_ = id;
    }
    void stepFailed(StepId id, const QString& message) override {
        err().flush();
        logFailure(clock_.now(), stepName(id), message);
    }
    void stepReported(const StepRecord& record) override {
        if (!record.report.error.isEmpty() || (!verbose_ && !record.report.moved()))
            return;
        const QString caption = captionOf_ == record.id ? caption_ : stepName(record.id);
        err() << oneLine(reportLine(caption, record.report)) << Qt::endl;
    }
    void tickRefused(const QString& message) override {
        err().flush();
        logFailure(clock_.now(), QStringLiteral("Sincronização"), message);
    }
    void buttonEnabled(StepId, bool) override {}
    void note(StepId, const QString&) override {}

private:
    const sync::Clock& clock_;
    bool verbose_;
    QString caption_;
    std::optional<StepId> captionOf_;
};

// The pieces both modes share, alive for the whole run.
struct Console {
    sync::SystemClock clock;
    ConsoleStartupUi ui;
    ConsoleObserver observer;
    Session session;
    StartupOutcome outcome;

    explicit Console(const HeadlessOptions& options)
        : observer(clock, options.verbose), session(clock, observer, ui, options.aliases) {
        outcome = session.start({options.executablePath, /*registersAutostart=*/false});
    }
    Cycle& cycle() { return session.cycle(); }
};

// Names the steps that lack a handler in this version, after the lead
// text; true when there are none.
bool reportSteps(const QString& lead, const std::vector<StepId>& ids) {
    QStringList names;
    for (StepId id : ids)
        names << stepName(id);
    if (names.isEmpty())
        return true;
    err() << lead << names.join(QStringLiteral(", ")) << Qt::endl;
    return false;
}

// The steps the last tick reached without a handler to run them.
bool reportStepsNotRun(const Cycle& cycle) {
    return reportSteps(QStringLiteral("Etapas não disponíveis nesta versão, não executadas: "),
                       cycle.notRunInLastTick());
}

// Said once when the service starts: these buttons' steps never run.
void reportStepsWithoutHandler(const Cycle& cycle) {
    std::vector<StepId> missing;
    for (StepId id : kAllSteps) {
        if (!cycle.hasStep(id))
            missing.push_back(id);
    }
    reportSteps(QStringLiteral("Etapas não disponíveis nesta versão, nunca executadas: "), missing);
}

int signalPipe[2] = {-1, -1};
// Set by SIGINT or SIGTERM: no new step starts, the program ends after the
// step in progress (whose batches are whole transactions).
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void onSignal(int) {
    stopRequested.store(true);
    static const char note[] = "zelvar: parada pedida; termina após o passo em andamento\n";
    [[maybe_unused]] auto noted = ::write(STDERR_FILENO, note, sizeof note - 1);
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

void handleStopSignals() {
    if (::pipe(signalPipe) != 0)
        return;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

}  // namespace

int runOnce(const HeadlessOptions& options) {
    Console console(options);
    if (console.outcome.lockedOut)
        return 1;
    const bool completed = console.cycle().tick();
    const bool clean = console.outcome.messagesShown == 0 && !console.outcome.unexpectedError;
    const bool whole = reportStepsNotRun(console.cycle());
    return completed && clean && whole ? 0 : 1;
}

int runHeadless(const HeadlessOptions& options) {
    handleStopSignals();
    Console console(options);
    if (console.outcome.lockedOut)
        return 1;
    console.cycle().setStopFlag(&stopRequested);
    reportStepsWithoutHandler(console.cycle());
    const auto tick = [&console] {
        if (!stopRequested.load())
            console.cycle().tick();
    };
    QTimer timer;
    timer.setInterval(options.intervalMs);
    QObject::connect(&timer, &QTimer::timeout, tick);
    timer.start();
    QTimer::singleShot(0, tick);  // the first cycle at once, not after the first interval

    QSocketNotifier stop(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, [&timer] {
        timer.stop();
        QCoreApplication::quit();
    });
    const int status = QCoreApplication::exec();
    err() << QStringLiteral("zelvar: encerrado") << Qt::endl;
    return status;
}

}  // namespace zelvar::app

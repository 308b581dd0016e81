#include "app/gui/sync_worker.h"

#include "app/failure_log.h"
#include "app/instance_guard.h"
#include "app/steps.h"

namespace zelvar::gui {

SyncWorker::SyncWorker(QString executablePath, int intervalMs)
    : executablePath_(std::move(executablePath)), intervalMs_(intervalMs) {}

SyncWorker::~SyncWorker() = default;

void SyncWorker::start() {
    // The connections are made here, on the thread that will use them.
    state_ = std::make_unique<app::AppState>();
    cycle_ = std::make_unique<app::Cycle>(*state_, clock_);
    cycle_->setObserver(this);
    cycle_->setGuard(app::installationGuard(*state_));
    app::installSteps(*cycle_);

    timer_ = new QTimer(this);
    timer_->setInterval(intervalMs_);
    connect(timer_, &QTimer::timeout, this, &SyncWorker::tick);
    timer_->start();

    app::StartUp startUp(*state_, *this);
    startUp.setExecutablePath(executablePath_);
    startUp.setHoldsInstallation(true);
    startUp.setDailySummariesImport(app::dailySummariesImport(*state_, clock_, *this));
    const app::StartupOutcome outcome = startUp.run();
    if (outcome.lockedOut) {
        timer_->stop();
        Q_EMIT lockedOut();
        return;
    }
    Q_EMIT startupFinished(outcome.windowHidden);
}

void SyncWorker::tick() {
    if (cycle_)
        cycle_->tick();
}

void SyncWorker::click(int step) {
    if (cycle_)
        cycle_->click(static_cast<app::StepId>(step));
}

void SyncWorker::stop() {
    if (timer_)
        timer_->stop();
    cycle_.reset();
    state_.reset();
}

void SyncWorker::enableCounterButtons() {
    cycle_->setEnabled(app::StepId::Clientes, true);
    cycle_->setEnabled(app::StepId::Prevendas, true);
}

void SyncWorker::stepCompleted(app::StepId id, const QString& caption) {
    Q_EMIT captionChanged(static_cast<int>(id), caption);
}

void SyncWorker::stepFailed(app::StepId id, const QString& message) {
    app::logFailure(clock_.now(), app::stepName(id), message);
    Q_EMIT stepError(static_cast<int>(id), message);
}

void SyncWorker::tickRefused(const QString& message) {
    app::logFailure(clock_.now(), QStringLiteral("Sincronização"), message);
    Q_EMIT stepError(-1, message);
}

void SyncWorker::buttonEnabled(app::StepId id, bool enabled) {
    Q_EMIT enabledChanged(static_cast<int>(id), enabled);
}

}  // namespace zelvar::gui

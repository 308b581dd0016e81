/*
 * Turns the synchronization session into Qt signals for the window, the tray icon and the activity
 * log. start builds the session with this object as both its cycle observer and its start-up UI,
 * then starts the timer whose ticks drive the cycle. The private overrides turn each report into a
 * signal, passing the step as an int. Failures that happen inside a timer tick are gathered and
 * sent with cycleEnded. tick, click and audit do nothing, or only explain, while no session
 * exists, which is before start and after stop.
 */
#include "app/gui/sync_worker.h"

#include "app/failure_log.h"
#include "app/step_report_text.h"
#include "audit/audit.h"

namespace zelvar::gui {

SyncWorker::SyncWorker(QString executablePath, store::AliasFile aliases, int intervalMs)
    : executablePath_(std::move(executablePath)), aliases_(std::move(aliases)), intervalMs_(intervalMs) {}

SyncWorker::~SyncWorker() = default;

void SyncWorker::start() {
    // The connections are made here, on the thread that will use them.
    app::CycleObserver& observer = *this;
    app::StartupUi& ui = *this;
    // The session reports back through the private overrides below, so this object must outlive
    // it; stop resets the session first.
    session_ = std::make_unique<app::Session>(clock_, observer, ui, aliases_);

    // The timer is parented to the worker, so it lives on the worker's thread and is deleted with
    // it.
    timer_ = new QTimer(this);
    timer_->setInterval(intervalMs_);
    connect(timer_, &QTimer::timeout, this, &SyncWorker::tick);
    timer_->start();

    const app::StartupOutcome outcome = session_->start({executablePath_, /*registersAutostart=*/true});
    // When locked out, no tick ever runs and startupFinished is never sent; lockedOut ends the
    // program instead.
    if (outcome.lockedOut) {
        timer_->stop();
        Q_EMIT lockedOut();
        return;
    }
    Q_EMIT startupFinished(outcome.windowHidden);
}

void SyncWorker::tick() {
    if (!session_)
        return;
    // ticking_ marks the span of a timer tick, so a failed step started by a button click is
    // logged and sent by stepError but is not listed in cycleEnded.
    failedInTick_.clear();
    ticking_ = true;
    session_->cycle().tick();
    ticking_ = false;
    Q_EMIT cycleEnded(clock_.now(), failedInTick_);
}

void SyncWorker::click(int step) {
    if (session_)
        session_->cycle().click(static_cast<app::StepId>(step));
}

void SyncWorker::audit() {
    // An audit asked for before start has built the session gets this explanation, with inStep
    // false.
    if (!session_) {
        Q_EMIT auditFinished(QStringLiteral("A inicialização ainda não terminou: verifique daqui a pouco.\n"),
                             false);
        return;
    }
    const audit::AuditReport report = audit::runAudit(session_->state().databases, session_->state().NFECF);
    Q_EMIT auditFinished(report.text(), report.inStep());
}

void SyncWorker::stop() {
    if (timer_)
        timer_->stop();
    // Resetting the session closes the installation's connections; later ticks, clicks and audits
    // find session_ null.
    session_.reset();
}

void SyncWorker::stepCompleted(app::StepId id, const QString& caption) {
    Q_EMIT captionChanged(static_cast<int>(id), caption);
}

void SyncWorker::stepFailed(app::StepId id, const QString& message) {
    if (ticking_)
        failedInTick_ << app::stepName(id);
    app::logFailure(clock_.now(), app::stepName(id), message);
    Q_EMIT stepError(static_cast<int>(id), message);
}

void SyncWorker::stepReported(const app::StepRecord& record) {
    // failed is true exactly when the report carries a non-empty error text.
    Q_EMIT stepEnded(record.finished, app::stepName(record.id), !record.report.error.isEmpty(),
                     app::whatItDid(record.report), app::durationText(record.report.duration));
}

void SyncWorker::tickRefused(const QString& message) {
    app::logFailure(clock_.now(), QStringLiteral("Sincronização"), message);
    // -1 stands for no single step, since the whole tick was refused.
    Q_EMIT stepError(-1, message);
}

void SyncWorker::buttonEnabled(app::StepId id, bool enabled) {
    Q_EMIT enabledChanged(static_cast<int>(id), enabled);
}

}  // namespace zelvar::gui

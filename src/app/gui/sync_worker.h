#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "app/cycle.h"
#include "app/session.h"
#include "app/startup.h"
#include "sync/clock.h"

namespace zelvar::gui {

// Owns the installation's connections and runs start-up, the timer's ticks
// and the steps asked for by the buttons, one at a time, on its own thread,
// so the window and the tray icon stay responsive. Talks to them by signals.
class SyncWorker : public QObject, private app::CycleObserver, private app::StartupUi {
    Q_OBJECT

public:
    SyncWorker(QString executablePath, store::AliasFile aliases, int intervalMs = 30000);
    ~SyncWorker() override;

public Q_SLOTS:
    // Starts the cycle's timer and runs start-up.
    void start();
    // One tick of the cycle.
    void tick();
    // Runs one step as a click on its button.
    void click(int step);
    // Compares the databases without writing (between two steps, never during
    // one) and reports the summary by auditFinished.
    void audit();
    // Stops the timer and closes the connections (before the thread ends).
    void stop();

Q_SIGNALS:
    void captionChanged(int step, const QString& caption);
    void stepError(int step, const QString& message);
    void enabledChanged(int step, bool enabled);
    // A step ended: what it did, in words, and how long it took.
    void stepEnded(const QDateTime& finished, const QString& step, bool failed, const QString& what,
                   const QString& duration);
    // A tick of the timer ended; failedSteps names the steps that failed in it.
    void cycleEnded(const QDateTime& at, const QStringList& failedSteps);
    // A start-up message; the sender waits until it was shown and dismissed.
    void startupMessage(const QString& text);
    void startupError(const QString& text);
    // A daily summaries message; the sender goes on without waiting.
    void summariesMessage(const QString& text);
    void windowStaysHidden();
    void trayIconWanted();
    // Start-up ended; windowHidden tells whether it got as far as hiding the window.
    void startupFinished(bool windowHidden);
    // The audit ended: its summary, and whether everything is in step.
    void auditFinished(const QString& summary, bool inStep);
    // Another synchronizer holds the installation (start-up showed why): this program ends.
    void lockedOut();

private:
    // app::CycleObserver
    void stepCompleted(app::StepId id, const QString& caption) override;
    void stepFailed(app::StepId id, const QString& message) override;
    void buttonEnabled(app::StepId id, bool enabled) override;
    void note(app::StepId, const QString&) override {}
    void stepReported(const app::StepRecord& record) override;
    void tickRefused(const QString& message) override;
    // app::StartupUi
    void showMessage(const QString& text) override { Q_EMIT startupMessage(text); }
    void showError(const QString& text) override { Q_EMIT startupError(text); }
    void showSummariesMessage(const QString& text) override { Q_EMIT summariesMessage(text); }
    // The session wakes the counter's steps; their buttons follow through buttonEnabled.
    void enableCounterButtons() override {}
    void keepWindowHidden() override { Q_EMIT windowStaysHidden(); }
    void addTrayIcon() override { Q_EMIT trayIconWanted(); }

    QString executablePath_;
    store::AliasFile aliases_;
    int intervalMs_;
    sync::SystemClock clock_;
    std::unique_ptr<app::Session> session_;
    QStringList failedInTick_;
    bool ticking_ = false;
    QTimer* timer_ = nullptr;
};

}  // namespace zelvar::gui

#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "app/step_registry.h"
#include "sync/clock.h"
#include "sync/step.h"

namespace zelvar::app {

// What one run of a step did, kept for whoever asks later.
struct StepRecord {
    StepId id;
    QDateTime finished;
    sync::StepReport report;  // its error is empty when the step completed
};

// Who shows what the cycle does: the window, or standard error when headless.
class CycleObserver {
public:
    virtual ~CycleObserver() = default;
    // The step completed; caption is its button's new caption.
    virtual void stepCompleted(StepId, const QString& caption) = 0;
    // The step failed; message is ready for the error box.
    virtual void stepFailed(StepId, const QString& message) = 0;
    virtual void buttonEnabled(StepId, bool enabled) = 0;
    virtual void note(StepId, const QString& text) = 0;
    // A step ended, completed or not: what it did. Comes after stepCompleted
    // or stepFailed.
    virtual void stepReported(const StepRecord& record) { (void)record; }
    // The daily task failed (message ready for the error box); it is tried
    // again at the next tick.
    virtual void dailyTaskFailed(const QString& message) { tickRefused(message); }
    // The tick ran no step: this process may not synchronize now.
    virtual void tickRefused(const QString& message) { (void)message; }
};

// What an error says to whoever reads it: its message and, for a database
// error, the statement that failed (shortened).
QString errorMessage(const std::exception& e);

// The error box text: the message, with a full stop added when its last
// character sorts after ".".
QString errorBoxText(const QString& message);

// The synchronization cycle: one tick runs the steps in their order, as the
// clicks of their buttons would. Every step runs under the busy flag, which
// (like the sales button) is restored however the step ends.
class Cycle {
public:
    Cycle(AppState& state, const sync::Clock& clock);

    void setObserver(CycleObserver* observer) { observer_ = observer; }
    // Asked before a tick runs any step: a message when this process may not
    // synchronize now (another synchronizer holds the installation), nothing
    // when it may. None by default.
    void setGuard(std::function<std::optional<QString>()> guard) { guard_ = std::move(guard); }
    // A flag that, once set (from a signal handler, say), lets no further step
    // start: the tick ends after the step in progress.
    void setStopFlag(const std::atomic<bool>* flag) { stop_ = flag; }

    // Gives every button the step the registry names for it, and disables
    // the buttons this version has no step for.
    void installRegisteredSteps();
    // A task run once a day, at the first tick of each day on which the back
    // office and the point of sale are usable, before the steps (the daily
    // summaries import). doneOn: the day it already ran, at start-up.
    void setDailyTask(std::function<void()> task, QDate doneOn = {}) {
        dailyTask_ = std::move(task);
        dailyTaskDay_ = doneOn;
    }
    // Installs the handler of a step's button.
    void setStep(StepId id, std::unique_ptr<sync::Step> step);
    bool hasStep(StepId id) const { return steps_[index(id)] != nullptr; }
    // Disables the buttons that have no handler in this version: they never
    // run, never show a completion time and never come alive.
    void disableStepsWithoutHandler();

    // One tick of the 30-second timer. Returns false when a step failed.
    bool tick();
    // Runs one step exactly as a click on its button. Returns false when the
    // step failed; the failure is reported once to the observer.
    bool click(StepId id);

    // The last runs of the steps, newest last; at most kKeptReports.
    const std::deque<StepRecord>& recentReports() const { return recent_; }
    static constexpr std::size_t kKeptReports = 200;

    // The steps the last tick reached but could not run, having no handler.
    const std::vector<StepId>& notRunInLastTick() const { return notRun_; }

    // The counter opened: the buttons of the steps that need it come alive.
    void enableCounterSteps();

    bool isEnabled(StepId id) const { return enabled_[index(id)]; }
    void setEnabled(StepId id, bool enabled);
    const QString& caption(StepId id) const { return captions_[index(id)]; }

    AppState& state() { return state_; }

private:
    static std::size_t index(StepId id) { return static_cast<std::size_t>(id); }
    void reconnect();
    bool tryOpen(store::Connection& connection);
    bool tryReadInstallationNumber();
    // How a step or a group of steps ended.
    enum class Outcome { Completed, Failed, ItemsLeftOut };
    Outcome runGroup(StepNeeds needs);
    bool stopping() const { return stop_ && stop_->load(); }
    bool mayRun();
    Outcome runStep(StepId id);

    AppState& state_;
    const sync::Clock& clock_;
    CycleObserver* observer_ = nullptr;
    std::array<std::unique_ptr<sync::Step>, kStepCount> steps_;
    std::array<bool, kStepCount> enabled_{};
    std::array<QString, kStepCount> captions_;
    void keep(StepRecord record);
    void runDailyTask();

    std::vector<StepId> notRun_;
    std::deque<StepRecord> recent_;
    std::function<void()> dailyTask_;
    QDate dailyTaskDay_;
    std::function<std::optional<QString>()> guard_;
    const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace zelvar::app

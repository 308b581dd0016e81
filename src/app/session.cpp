#include "app/session.h"

#include "app/instance_guard.h"
#include "sales/daily_summaries.h"

namespace zelvar::app {

Session::Session(const sync::Clock& clock, CycleObserver& observer, StartupUi& ui,
                 const store::AliasFile& aliases)
    : clock_(clock), state_(aliases), cycle_(state_, clock), ui_(ui, cycle_) {
    cycle_.setObserver(&observer);
    cycle_.setGuard(installationGuard(state_));
    cycle_.installRegisteredSteps();
}

void Session::CounterAwareUi::enableCounterButtons() {
    cycle_.enableCounterSteps();
    ui_.enableCounterButtons();
}

StartupOutcome Session::start(const SessionOptions& options) {
    StartUp startUp(state_, ui_);
    startUp.setExecutablePath(options.executablePath);
    startUp.setRegistersAutostart(options.registersAutostart);
    startUp.setHoldsInstallation(true);
    // The import runs last at start-up and again at the first tick of each
    // later day, so that a synchronizer that runs for weeks copies every day.
    std::function<void()> summaries = sales::dailySummariesImport(
        state_.databases, clock_, [this](const QString& text) { ui_.showSummariesMessage(text); });
    startUp.setDailySummariesImport(summaries);
    const StartupOutcome outcome = startUp.run();
    if (summaries) {
        const bool ranAtStartUp = outcome.windowHidden && !outcome.unexpectedError && state_.databases.ConfeccaoAtivo;
        cycle_.setDailyTask(std::move(summaries), ranAtStartUp ? clock_.now().date() : QDate());
    }
    return outcome;
}

}  // namespace zelvar::app

#pragma once

#include <QString>

#include "app/app_state.h"
#include "app/cycle.h"
#include "app/startup.h"
#include "sync/clock.h"

namespace zelvar::app {

// How a run of the program starts its session.
struct SessionOptions {
    QString executablePath;           // the program the autostart entry starts
    bool registersAutostart = true;   // only the tray program starts with the desktop
};

// One run's synchronization: the state and its connections, the cycle with
// the registered steps, and start-up. The tray program and the headless modes
// build it the same way; they differ only in who shows what it does.
class Session {
public:
    // The databases read their aliases from aliases.
    Session(const sync::Clock& clock, CycleObserver& observer, StartupUi& ui,
            const store::AliasFile& aliases);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs start-up: configuration, connections, the installation's lock,
    // schema changes and the daily summaries import. The counter's steps
    // come alive when the counter opened.
    StartupOutcome start(const SessionOptions& options);

    AppState& state() { return state_; }
    Cycle& cycle() { return cycle_; }

private:
    // Start-up's interface, passed on to the caller's, that also wakes the
    // counter's steps in the cycle.
    class CounterAwareUi final : public StartupUi {
    public:
        CounterAwareUi(StartupUi& ui, Cycle& cycle) : ui_(ui), cycle_(cycle) {}
        void showMessage(const QString& text) override { ui_.showMessage(text); }
        void showError(const QString& text) override { ui_.showError(text); }
        void showWarning(const QString& text) override { ui_.showWarning(text); }
        void showSummariesMessage(const QString& text) override { ui_.showSummariesMessage(text); }
        void enableCounterButtons() override;
        void keepWindowHidden() override { ui_.keepWindowHidden(); }
        void addTrayIcon() override { ui_.addTrayIcon(); }

    private:
        StartupUi& ui_;
        Cycle& cycle_;
    };

    const sync::Clock& clock_;
    AppState state_;
    Cycle cycle_;
    CounterAwareUi ui_;
};

}  // namespace zelvar::app

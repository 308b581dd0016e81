#pragma once

#include <functional>

#include "app/app_state.h"
#include "app/clock.h"
#include "app/cycle.h"
#include "app/startup.h"

namespace zelvar::app {

// Gives every button of the cycle its step.
void installSteps(Cycle& cycle);

// The daily summaries import that start-up runs last, once per process.
std::function<void()> dailySummariesImport(AppState& state, const Clock& clock, StartupUi& ui);

}  // namespace zelvar::app

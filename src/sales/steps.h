#pragma once

#include <functional>

#include "app/app_state.h"
#include "app/clock.h"
#include "app/cycle.h"
#include "app/startup.h"

namespace zelvar::sales {

// Gives the sales button its step.
void installSalesSteps(app::Cycle& cycle);

// The daily summaries import that start-up runs last; empty when there is none.
std::function<void()> dailySummariesImport(app::AppState& state, const app::Clock& clock, app::StartupUi& ui);

}  // namespace zelvar::sales

#include "app/steps.h"

namespace zelvar::app {

void installSteps(Cycle&) {
    // Steps not yet installed complete at once.
}

std::function<void()> dailySummariesImport(AppState&, const Clock&, StartupUi&) { return {}; }

}  // namespace zelvar::app

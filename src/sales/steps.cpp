#include "sales/steps.h"

namespace zelvar::sales {

void installSalesSteps(app::Cycle&) {}

std::function<void()> dailySummariesImport(app::AppState&, const app::Clock&, app::StartupUi&) { return {}; }

}  // namespace zelvar::sales

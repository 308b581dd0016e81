/*
 * Registers SalesStep for the Vendas step of the cycle; the daily summaries import returned here
 * is always empty.
 */
#include "sales/steps.h"

#include <memory>

#include "sales/sales_step.h"

namespace zelvar::sales {

void installSalesSteps(app::Cycle& cycle) {
    cycle.setStep(app::StepId::Vendas, std::make_unique<SalesStep>());
}

std::function<void()> dailySummariesImport(app::AppState&, const app::Clock&, app::StartupUi&) {
    return {};
}

}  // namespace zelvar::sales

/*
 * Wires the step handlers of the export, sales and pre-sale modules into the cycle. It then
 * disables the buttons still without a handler. The daily summaries import is passed through from
 * the sales module.
 */
#include "app/steps.h"

#include "export/steps.h"
#include "presale/steps.h"
#include "sales/steps.h"

namespace zelvar::app {

void installSteps(Cycle& cycle) {
    exporting::installExportSteps(cycle);
    sales::installSalesSteps(cycle);
    presale::installPresaleSteps(cycle);
    // Runs after all three install calls, so it sees every handler they set.
    cycle.disableStepsWithoutHandler();
}

std::function<void()> dailySummariesImport(AppState& state, const Clock& clock, StartupUi& ui) {
    return sales::dailySummariesImport(state, clock, ui);
}

}  // namespace zelvar::app

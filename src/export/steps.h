#pragma once

#include "app/cycle.h"

namespace zelvar::exporting {

// Gives the master-data export buttons their steps.
void installExportSteps(app::Cycle& cycle);

}  // namespace zelvar::exporting

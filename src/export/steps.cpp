#include "export/steps.h"

namespace zelvar::exporting {

void installExportSteps(app::Cycle&) {}

}  // namespace zelvar::exporting

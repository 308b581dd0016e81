#pragma once

#include "app/cycle.h"

namespace zelvar::presale {

// Gives the clients and pre-sales buttons their steps.
void installPresaleSteps(app::Cycle& cycle);

}  // namespace zelvar::presale

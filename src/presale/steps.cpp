/*
 * Defines installPresaleSteps, which adds nothing to the cycle it is given.
 */
#include "presale/steps.h"

namespace zelvar::presale {

void installPresaleSteps(app::Cycle&) {}

}  // namespace zelvar::presale

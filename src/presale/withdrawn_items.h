#pragma once

#include "sync/step.h"

namespace zelvar::presale {

// The first stage of the pre-sales: deletes the lines of pending pre-sales
// (situation 'P') whose item is no longer an order movement of the back
// office (MovimentoPedidos with ER 'T') and is not in the back office's PDV
// either. The header keeps its other lines and its totals.
//
// The counter and the back office are two databases: the pending lines are
// read from the counter, and the back office is asked only about their keys.
// As SQL's NOT IN does, a NULL key among the back office's keys makes the
// stage delete nothing. Returns the lines deleted.
int removeWithdrawnItems(sync::StepContext& context);

}  // namespace zelvar::presale

#pragma once

#include "app/headless.h"

namespace zelvar::app {

// zelvar --once --dry-run: opens the installation's databases for reading and
// runs one cycle whose writes are simulated (see Connection::
// setSimulatesWrites): every step selects and derives as in a real cycle and
// prints, on standard output, the rows it would insert, update and delete,
// table by table; nothing is written in any database, and start-up changes
// nothing either (no autostart entry, no lock, no schema change). Returns 0
// when every step ran to its end, 1 otherwise (failures on standard error).
int runDryRun(const HeadlessOptions& options);

}  // namespace zelvar::app

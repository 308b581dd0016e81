#pragma once

#include <QString>

#include "store/alias_file.h"

namespace zelvar::app {

// The modes without a display. Both run the same start-up and cycle as the
// tray program; messages go to standard error instead of boxes.
struct HeadlessOptions {
    QString executablePath;  // for the autostart entry
    store::AliasFile aliases;  // the installation's alias file
    int intervalMs = 30000;  // the cycle's timer
    bool verbose = false;    // a line for every step, even one that moved nothing
};

// Start-up and one cycle. Returns 0 when start-up showed no message and every
// step of the cycle ran and completed, 1 otherwise (a step failed, or has no
// handler in this version).
int runOnce(const HeadlessOptions& options);

// Start-up, a first cycle at once, then one every interval until the process
// is stopped: SIGINT or SIGTERM let no further step start, and the program
// ends after the step in progress with status 0. Needs a QCoreApplication.
int runHeadless(const HeadlessOptions& options);

}  // namespace zelvar::app

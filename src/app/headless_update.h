#pragma once

namespace zelvar::app {

// The version update without a desktop, for installations run as a service:
// the same procedure and messages as the update window, on standard error.
// Reads Tamborel.ini of the current folder, downloads and unpacks the package
// there and starts the update program. Returns 0 once the update program
// started, 1 otherwise (the message says why).
int runUpdate();

}  // namespace zelvar::app

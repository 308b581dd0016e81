#pragma once

#include "store/alias_file.h"

namespace zelvar::app {

// --audit: opens the installation's databases for reading, compares them and
// prints what differs on standard output (as text, or JSON). Nothing is
// written in any database. Returns 0 when everything is in step, 1 when
// something differs, an area could not be compared or start-up showed a
// message (on standard error).
int runAudit(const store::AliasFile& aliases, bool json);

}  // namespace zelvar::app

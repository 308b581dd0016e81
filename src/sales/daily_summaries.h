#pragma once

#include <functional>

#include "store/databases.h"
#include "sync/clock.h"
#include "sync/step.h"

namespace zelvar::sales {

// The daily summaries import that start-up runs last, once per process, when
// the back office opened; its messages go to the reporter. Empty when this
// version has none.
std::function<void()> dailySummariesImport(store::Databases& db, const sync::Clock& clock,
                                           sync::Reporter reporter);

}  // namespace zelvar::sales

#include "sales/daily_summaries.h"

namespace zelvar::sales {

std::function<void()> dailySummariesImport(store::Databases&, const sync::Clock&, sync::Reporter) {
    return {};
}

}  // namespace zelvar::sales

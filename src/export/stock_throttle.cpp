/*
 * Admits the stock recount when its last run was fast, otherwise once every 22 calls.
 */
#include "export/stock_throttle.h"

namespace zelvar::exporting {

bool StockThrottle::admit() {
    // With a slow last run, calls_ 0 to 20 refuse and 21 admits, after which the counter wraps to
    // 0.
    const bool runs = lastDurationSeconds_ < kSlowRunSeconds || calls_ > 20;
    ++calls_;
    if (calls_ > 21)
        calls_ = 0;
    return runs;
}

}  // namespace zelvar::exporting

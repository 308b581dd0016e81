#pragma once

#include <QtGlobal>

namespace zelvar::exporting {

// Bounds the stock recount's share of the cycle: after a run of 20 seconds or
// more the recount runs only on every 22nd call, until a run is faster again.
// Kept in memory for the life of the program: a restart runs at once.
class StockThrottle {
public:
    static constexpr qint64 kSlowRunSeconds = 20;

    // Whether this call runs: the last run took less than 20 seconds, or the
    // call counter passed 20. Advances the counter at every call, back to 0
    // once it passes 21.
    bool admit();
    // The duration of a run that completed; a failed run leaves the last one.
    void completed(qint64 seconds) { lastDurationSeconds_ = seconds; }

    qint64 lastDurationSeconds() const { return lastDurationSeconds_; }
    int calls() const { return calls_; }

private:
    qint64 lastDurationSeconds_ = 0;
    int calls_ = 0;
};

}  // namespace zelvar::exporting

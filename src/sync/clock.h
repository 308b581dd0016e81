#pragma once

#include <QDateTime>

namespace zelvar::sync {

// The source of the current date and time for stamps, captions and throttles,
// so tests can move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // The current local date and time, to the second.
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
};

}  // namespace zelvar::sync

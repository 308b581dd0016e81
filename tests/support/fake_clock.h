#pragma once

#include <QDateTime>

#include "sync/clock.h"

namespace zelvar::test {

// A clock the test sets and moves by hand. With a pace, it also moves on by
// that many seconds after every reading, so that a step can be made to last
// a given time.
class FakeClock final : public sync::Clock {
public:
    explicit FakeClock(const QDateTime& start) : time_(start) {}

    QDateTime now() const override {
        const QDateTime current = time_;
        time_ = time_.addSecs(pace_);
        return current;
    }

    void set(const QDateTime& time) { time_ = time; }
    void advance(qint64 seconds) { time_ = time_.addSecs(seconds); }
    // Seconds the clock moves on after every reading; 0 (the default) holds it.
    void setPace(qint64 secondsPerReading) { pace_ = secondsPerReading; }

private:
    mutable QDateTime time_;
    qint64 pace_ = 0;
};

}  // namespace zelvar::test

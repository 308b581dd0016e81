/*
 * Gives the current local time, cut to the second, for stamps.
 */
#include "sync/clock.h"

#include "store/dates.h"

namespace zelvar::sync {

QDateTime SystemClock::now() const { return store::dates::toSecond(QDateTime::currentDateTime()); }

}  // namespace zelvar::sync

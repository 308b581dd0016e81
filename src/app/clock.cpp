/*
 * Gives the system's current local date and time, passed through store::dates::toSecond.
 */
#include "app/clock.h"

#include "store/dates.h"

namespace zelvar::app {

QDateTime SystemClock::now() const { return store::dates::toSecond(QDateTime::currentDateTime()); }

}  // namespace zelvar::app

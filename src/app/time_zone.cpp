#include "app/time_zone.h"

#include <cstdlib>
#include <ctime>

namespace zelvar::app {

void readTimeZoneOnce() {
    // ":" names a zone file; without overwrite a TZ already set wins.
    setenv("TZ", ":/etc/localtime", 0);
    tzset();
}

}  // namespace zelvar::app

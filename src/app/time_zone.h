#pragma once

namespace zelvar::app {

// Makes the C library read the machine's time zone once instead of at every
// local-time conversion: with TZ unset, glibc looks at /etc/localtime again
// for each one, and a products run converts hundreds of thousands of stamps.
// Leaves a TZ the user set as it is. A change of the machine's zone is seen
// at the next start of the program. Call first thing in main().
void readTimeZoneOnce();

}  // namespace zelvar::app

#pragma once

#include <cstdint>

#include "store/connection.h"

namespace zelvar::app {

// The installation number: column NF of the back office's ECF table (0 when
// the table has no row). Throws store::DbError when it cannot be read.
std::int32_t readInstallationNumber(store::Connection& backOffice);

}  // namespace zelvar::app

#pragma once

namespace zelvar::store::mysql_client {

// Keeps the MariaDB driver's own warning about statements it could not free
// out of the program's output (see driver_messages.cpp). Installs once per
// process; later calls do nothing.
void quietenDriverCleanupWarnings();

}  // namespace zelvar::store::mysql_client

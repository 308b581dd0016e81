#pragma once

namespace zelvar::store::mysql_client {

// True once the program's own entry points stand in front of the client
// library's (see client_library.cpp). Called when a MariaDB connection is
// configured, which also keeps them in every program that can open one.
bool entryPointsInPlace();

}  // namespace zelvar::store::mysql_client

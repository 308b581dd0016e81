#pragma once

#include "audit/findings.h"
#include "store/databases.h"

namespace zelvar::audit {

// The back office's active clients (current-account and blocked ones left
// out, as the clients step leaves them) that the counter does not know by
// ClienteDorvak, and those whose person has no client row of the same ID at
// the point of sale. Throws store::DbError.
void auditClients(store::Databases& db, AreaFindings& findings);

}  // namespace zelvar::audit

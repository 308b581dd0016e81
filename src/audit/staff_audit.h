#pragma once

#include "audit/findings.h"
#include "store/databases.h"

namespace zelvar::audit {

// The back office's users without their operator at the point of sale (or
// their user at the counter, when it is in use), by login as the users step
// writes it. Throws store::DbError.
void auditUsers(store::Databases& db, AreaFindings& findings);

// The back office's active sellers without their "(vendedor)" operator at
// the point of sale. Throws store::DbError.
void auditSellers(store::Databases& db, AreaFindings& findings);

}  // namespace zelvar::audit

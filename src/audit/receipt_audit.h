#pragma once

#include "audit/findings.h"
#include "store/databases.h"

namespace zelvar::audit {

// The receipts the point of sale holds ready for import that the back office
// has not received, and the receipts the import recorded whose back-office
// key has no stock movement (their rows were removed after the import).
// Throws store::DbError.
void auditReceipts(store::Databases& db, AreaFindings& findings);

}  // namespace zelvar::audit

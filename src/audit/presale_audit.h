#pragma once

#include "audit/findings.h"
#include "store/databases.h"

namespace zelvar::audit {

// The open back-office orders without their pre-sale at the counter (the
// header whose ID is the order's document number), the orders whose
// document gives no pre-sale number, and the counter's pending pre-sales
// ("P") made from an order that is no longer open. Throws store::DbError.
void auditPresales(store::Databases& db, AreaFindings& findings);

}  // namespace zelvar::audit

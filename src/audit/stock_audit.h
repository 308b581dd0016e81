#pragma once

#include "audit/findings.h"
#include "store/connection.h"

namespace zelvar::audit {

// Compares the point of sale's quantity of every product moved in the back
// office with the back office's recount, as the stock step computes and
// writes it. A product the point of sale does not hold is the products'
// area's concern. Throws store::DbError.
void auditStock(store::Connection& backOffice, store::Connection& pointOfSale, AreaFindings& findings);

}  // namespace zelvar::audit

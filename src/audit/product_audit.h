#pragma once

#include "audit/findings.h"
#include "export/product_table.h"
#include "export/product_values.h"
#include "store/connection.h"

namespace zelvar::audit {

// Compares every product the till should sell (the back office's eligible
// products, their values derived as the products export derives them) with
// the target's Produto: products missing, and products whose price, fiscal
// codes, unit, description, bar code or stock limits differ from what the
// export writes. A product held under several rows is compared in each.
// Throws store::DbError.
void auditProducts(store::Connection& backOffice, store::Connection& target, exporting::ProductTarget which,
                   const exporting::DerivationContext& derivation, AreaFindings& findings);

}  // namespace zelvar::audit

#pragma once

#include <cstdint>

#include "audit/findings.h"
#include "store/databases.h"

namespace zelvar::audit {

// Compares the back office with the point of sale and the counter as the
// steps define them, area by area, writing nothing: products at the till and
// at the counter, stock, users, sellers, clients, receipts, pre-sales and
// the daily summaries. An area whose databases are not in use is skipped
// with the reason; an area that fails to read is reported with its error,
// and the others are still compared. installationNumber: NFECF.
AuditReport runAudit(store::Databases& db, std::int32_t installationNumber);

}  // namespace zelvar::audit

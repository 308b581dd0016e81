#pragma once

#include "audit/findings.h"
#include "store/databases.h"

namespace zelvar::audit {

// The days of fiscal summaries (60M and 60A) that the point of sale holds and
// the back office lacks, every day since 1980. Throws store::DbError.
void auditSummaries(store::Databases& db, AreaFindings& findings);

}  // namespace zelvar::audit

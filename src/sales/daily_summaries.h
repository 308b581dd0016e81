#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <functional>

#include "store/databases.h"
#include "sync/clock.h"
#include "sync/step.h"

namespace zelvar::sales {

// The daily summaries import that start-up runs last, once per process, when
// the back office opened; its messages go to the reporter. Empty when this
// version has none.
std::function<void()> dailySummariesImport(store::Databases& db, const sync::Clock& clock,
                                           sync::Reporter reporter);

// A day of fiscal summaries the back office lacks: how many master (60M)
// and analytic (60A) rows the point of sale holds for it that the back
// office does not.
struct MissingSummaryDay {
    QDate day;
    int masters = 0;
    int analytic = 0;
};

// The days whose summaries the back office lacks, from the floor on, oldest
// first; nothing is written. Throws store::DbError.
QList<MissingSummaryDay> missingSummaries(store::Databases& db, const QDateTime& floor);

// The days the next import copies: those missing from the newest day the
// back office holds on. Throws store::DbError.
QList<MissingSummaryDay> summariesToImport(store::Databases& db);

}  // namespace zelvar::sales

/*
 * Reports each day since the date floor on which the point of sale has fiscal summaries of type
 * 60M or 60A that the back office lacks.
 */
#include "audit/summary_audit.h"

#include "sales/daily_summaries.h"
#include "store/dates.h"

namespace zelvar::audit {

void auditSummaries(store::Databases& db, AreaFindings& findings) {
    // The floor starts at midnight of the floor date, so that whole day is included.
    const QDateTime floor(store::dates::floorDate(), QTime(0, 0));
    for (const sales::MissingSummaryDay& day : sales::missingSummaries(db, floor)) {
        const QString shown = day.day.toString(QStringLiteral("dd/MM/yyyy"));
        // One day can add both findings. Each finding passes the missing count along with its day,
        // shown as, for example, "05/03/2021 (2)".
        if (day.masters > 0)
            findings.add(QStringLiteral("resumo 60M ausente no retaguarda"), day.masters,
                         {QStringLiteral("%1 (%2)").arg(shown).arg(day.masters)});
        if (day.analytic > 0)
            findings.add(QStringLiteral("resumo 60A ausente no retaguarda"), day.analytic,
                         {QStringLiteral("%1 (%2)").arg(shown).arg(day.analytic)});
    }
}

}  // namespace zelvar::audit

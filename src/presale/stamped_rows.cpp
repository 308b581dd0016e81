/*
 * Reads a counter table's high-water mark, and caps the stamps of written rows below any row a run
 * leaves out.
 */
#include "presale/stamped_rows.h"

#include "export/stamps.h"
#include "store/dates.h"
#include "store/query.h"

namespace zelvar::presale {

QDateTime highWaterMark(store::Connection& counter, const QString& table) {
    store::Query query(counter,
                       QStringLiteral("SELECT MAX(SincronizacaoDorvak) DataMaxima FROM %1").arg(table));
    query.exec();
    const QDateTime mark =
        query.next() ? exporting::fullStampOf(query.value(QStringLiteral("DataMaxima"))) : QDateTime();
    // With no valid maximum the zero date is the mark, so every stamped back-office row is newer
    // than it.
    return mark.isValid() ? exporting::comparableThreshold(counter, mark) : store::dates::zeroDate();
}

void StampCap::leaveOut(const QDateTime& stamp) {
    // Example: leaving out 10:00:09 and then 10:00:05 ends at a cap of 10:00:04, since only a
    // lower value replaces the cap.
    const QDateTime below = store::dates::toSecond(stamp).addSecs(-1);
    if (!cap_ || below < *cap_)
        cap_ = below;
}

QDateTime StampCap::apply(const QDateTime& stamp) const {
    return cap_ && *cap_ < stamp ? *cap_ : stamp;
}

}  // namespace zelvar::presale

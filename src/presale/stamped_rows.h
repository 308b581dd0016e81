#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <algorithm>
#include <optional>

#include "store/connection.h"

namespace zelvar::presale {

// The newest SincronizacaoDorvak of a counter table as the back office's
// stamps are compared with it: the zero date when no row carries one.
QDateTime highWaterMark(store::Connection& counter, const QString& table);

// The stamps a run writes while it leaves rows out. A row left out keeps
// its back-office stamp, newer than the high-water mark; every row the run
// writes from that stamp on carries the second before it instead, so the
// newest stamp written (the next run's mark) stays below the row left out,
// and the next run reads it again, with the rows after it, until it can be
// written.
class StampCap {
public:
    // A row with this stamp is left out.
    void leaveOut(const QDateTime& stamp);
    // The stamp a row written now carries.
    QDateTime apply(const QDateTime& stamp) const;

private:
    std::optional<QDateTime> cap_;
};

// Rows of a run ordered by the stamp they are written with (Row::stamp),
// split into batches of at least batchSize rows that end only where the
// stamp changes. Each batch is written in one transaction: after a failure
// the newest stamp written is older than every row not written, so the next
// run selects exactly those.
template <class Row, class Write>
void forEachStampBatch(QList<Row>& rows, qsizetype batchSize, Write write) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.stamp < b.stamp; });
    qsizetype first = 0;
    while (first < rows.size()) {
        qsizetype end = std::min(rows.size(), first + batchSize);
        while (end < rows.size() && rows.at(end).stamp == rows.at(end - 1).stamp)
            ++end;
        write(rows.mid(first, end - first));
        first = end;
    }
}

}  // namespace zelvar::presale

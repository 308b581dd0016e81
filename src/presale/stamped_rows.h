#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <algorithm>

#include "store/connection.h"

namespace zelvar::presale {

// The newest SincronizacaoDorvak of a counter table as the back office's
// stamps are compared with it: the zero date when no row carries one.
QDateTime highWaterMark(store::Connection& counter, const QString& table);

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

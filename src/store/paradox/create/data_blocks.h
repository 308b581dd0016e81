#pragma once

#include <QByteArray>
#include <QList>

namespace zelvar::store::paradox::create {

// Records packed into blocks as the engine fills a table: each block full
// (but the last) from byte 6, chained 1, 2, 3, ... with the 6-byte header
// next, previous, offset of the last record.
struct PackedBlocks {
    QByteArray bytes;
    QList<int> firstRecords;  // per block, the index of its first record
    QList<int> counts;        // per block, its records
    int blocks() const { return static_cast<int>(counts.size()); }
};

PackedBlocks packBlocks(const QList<QByteArray>& records, int recordSize, int blockSize, int recordsPerBlock);

}  // namespace zelvar::store::paradox::create

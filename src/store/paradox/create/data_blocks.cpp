/*
 * Packs fixed-size records into zero-filled blocks of blockSize bytes. Each block holds up to
 * recordsPerBlock records after a 6-byte header. For each block it notes the index of the first
 * record and the record count, which the primary index needs.
 */
#include "store/paradox/create/data_blocks.h"

#include "store/paradox/bytes.h"

namespace zelvar::store::paradox::create {

PackedBlocks packBlocks(const QList<QByteArray>& records, int recordSize, int blockSize,
                        int recordsPerBlock) {
    PackedBlocks packed;
    const int total = static_cast<int>(records.size());
    // Ceiling division: 25 records at 10 per block give 3 blocks, and zero records give no blocks
    // and empty bytes.
    const int blocks = (total + recordsPerBlock - 1) / recordsPerBlock;
    packed.bytes = QByteArray(qint64(blocks) * blockSize, '\0');
    for (int b = 0; b < blocks; ++b) {
        const int first = b * recordsPerBlock;
        const int count = std::min(recordsPerBlock, total - first);
        const qint64 at = qint64(b) * blockSize;
        putLe16(packed.bytes, at, b + 1 < blocks ? b + 2 : 0);
        putLe16(packed.bytes, at + 2, b);
        // The last record's offset from byte 6: 5 records of 30 bytes give 120.
        putLe16(packed.bytes, at + 4, (count - 1) * recordSize);
        for (int i = 0; i < count; ++i)
            packed.bytes.replace(at + 6 + qint64(i) * recordSize, recordSize, records[first + i]);
        packed.firstRecords.append(first);
        packed.counts.append(count);
    }
    return packed;
}

}  // namespace zelvar::store::paradox::create

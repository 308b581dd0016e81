/*
 * Reads a data block's 6-byte header and checks that its record offset can be right for the block
 * and record sizes.
 */
#include "store/paradox/blocks.h"

#include "store/paradox/bytes.h"

namespace zelvar::store::paradox {

BlockHeader parseBlockHeader(const QByteArray& block) {
    const char* at = block.constData();
    return {static_cast<int>(le16(at)), static_cast<int>(le16(at + 2)), les16(at + 4)};
}

int recordsInBlock(const BlockHeader& header, int recordSize, int blockSize) {
    // With 50-byte records in a large enough block, offset 100 gives 3 records, -50 gives 0, and
    // 30 gives -1.
    const int used = header.lastRecordOffset + recordSize;
    if (used < 0 || used % recordSize != 0)
        return -1;
    const int records = used / recordSize;
    return records <= (blockSize - kBlockHeaderSize) / recordSize ? records : -1;
}

}  // namespace zelvar::store::paradox

#pragma once

#include <QByteArray>
#include <QString>

namespace zelvar::store::paradox {

// The 6 bytes that start every data block: the chain's links and how far
// the records reach.
struct BlockHeader {
    int next = 0;  // 0: the last block of the chain
    int previous = 0;
    int lastRecordOffset = 0;  // (records - 1) * record size; -record size when empty
};

constexpr int kBlockHeaderSize = 6;

BlockHeader parseBlockHeader(const QByteArray& block);

// The records a block holds, or -1 when its header cannot be right for
// blocks of blockSize bytes holding records of recordSize.
int recordsInBlock(const BlockHeader& header, int recordSize, int blockSize);

// A block that does not hold together (caught half-written, or damaged).
struct BlockFault {
    QString what;
};

}  // namespace zelvar::store::paradox

/*
 * Checks a written table's .DB and its .PX index from their raw bytes: the header, the block chain
 * and the index tree must agree. The small readers take little-endian header fields at fixed
 * offsets. layoutOf turns record size, header size and block size into block positions. chainOf
 * walks the data blocks by their forward links, and entriesOf with leavesUnder walk the index from
 * its root down to the first level. applyPlan writes the patches first; the expect functions then
 * read the files afresh and report each mismatch through gtest without stopping.
 */
#include "written_tables.h"

#include <gtest/gtest.h>

#include <QFile>

namespace zelvar::test {

namespace {

// A failed open is recorded as a test failure, but the function still returns whatever readAll
// gives.
QByteArray readAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Header fields are little-endian: bytes 0x34 0x12 at `at` give 0x1234.
int u16(const QByteArray& bytes, qint64 at) {
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The same two bytes read as signed, so 0xFFFF gives -1. The value at +4 of a block is read this
// way because it goes negative in an empty block.
int s16(const QByteArray& bytes, qint64 at) {
    return static_cast<std::int16_t>(u16(bytes, at));
}

// Built from two little-endian halves and kept in qint64, so a set top bit never makes it
// negative.
qint64 u32(const QByteArray& bytes, qint64 at) {
    return qint64(u16(bytes, at)) | (qint64(u16(bytes, at + 2)) << 16);
}

// A short of an index entry: big-endian, the sign bit flipped.
int flippedShort(const QByteArray& bytes, qint64 at) {
    return ((static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1])) -
           0x8000;
}

// Blocks are numbered from 1 and start right after the header. Block n therefore begins at
// headerSize + (n - 1) * blockSize.
struct Layout {
    int recordSize;
    int headerSize;
    int blockSize;
    qint64 blockAt(int number) const { return headerSize + qint64(number - 1) * blockSize; }
};

Layout layoutOf(const QByteArray& file) {
    // The record size is at offset 0 and the header size at 2. The block size is at byte 5 in
    // kilobytes, so a 4 there means 4096-byte blocks.
    return {u16(file, 0), u16(file, 2), static_cast<unsigned char>(file[5]) * 1024};
}

struct ChainBlock {
    int number;
    QByteArray firstRecord;
    int count;
};

// Follows forward links from `first` until a link of 0. Along the way it checks that each block's
// backward link names the block before it, which is 0 for the first. Block numbers are 16-bit, so
// a walk longer than 70000 blocks can only be a loop; the cap ends it.
QList<ChainBlock> chainOf(const QByteArray& file, const Layout& layout, int first) {
    QList<ChainBlock> chain;
    int previous = 0;
    for (int number = first; number != 0 && chain.size() < 70000;) {
        const qint64 at = layout.blockAt(number);
        EXPECT_EQ(u16(file, at + 2), previous) << "block " << number;
        // Worked, with a record size of 20: a value of 40 gives 40/20 + 1 = 3 records, and -20
        // gives 0.
        const int count = s16(file, at + 4) / layout.recordSize + 1;
        // The value at +4 must be a whole number of records.
        EXPECT_EQ((s16(file, at + 4) + layout.recordSize) % layout.recordSize, 0) << "block " << number;
        EXPECT_GE(count, 1) << "an empty block in the chain: " << number;
        // The first record starts right after the block's 6-byte header.
        chain.append({number, file.mid(at + 6, layout.recordSize), count});
        previous = number;
        number = u16(file, at);
    }
    return chain;
}

struct Entry {
    QByteArray key;
    int target;
    int count;
};

// Each entry is a key of recordSize - 6 bytes followed by three flipped shorts: the target block,
// the record count, and a third that must be 0. Entries are counted with the same rule as data
// records.
QList<Entry> entriesOf(const QByteArray& index, const Layout& layout, int block) {
    const qint64 at = layout.blockAt(block);
    const int count = s16(index, at + 4) / layout.recordSize + 1;
    const int keySize = layout.recordSize - 6;
    QList<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const qint64 entry = at + 6 + qint64(i) * layout.recordSize;
        entries.append({index.mid(entry, keySize), flippedShort(index, entry + keySize),
                        flippedShort(index, entry + keySize + 2)});
        EXPECT_EQ(flippedShort(index, entry + keySize + 4), 0);
    }
    return entries;
}

// The first-level entries under an index block, in order.
QList<Entry> leavesUnder(const QByteArray& index, const Layout& layout, int block, int level) {
    const QList<Entry> entries = entriesOf(index, layout, block);
    if (level == 1)
        return entries;
    QList<Entry> leaves;
    for (const Entry& entry : entries) {
        const QList<Entry> below = leavesUnder(index, layout, entry.target, level - 1);
        const QList<Entry> children = entriesOf(index, layout, entry.target);
        EXPECT_FALSE(children.isEmpty());
        if (!children.isEmpty()) {
            EXPECT_EQ(entry.key.toHex(), children.first().key.toHex());
        }
        int sum = 0;
        for (const Entry& leaf : below)
            sum += leaf.count;
        EXPECT_EQ(entry.count, sum);
        leaves.append(below);
    }
    return leaves;
}

}  // namespace

// The file is opened read-write, so bytes outside each patch stay as they were. An ASSERT failure
// returns from this function and leaves the later patches unwritten.
void applyPlan(const store::paradox::WritePlan& plan) {
    for (const store::paradox::FilePatch& patch : plan.patches) {
        QFile file(patch.path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << patch.path.toStdString();
        ASSERT_TRUE(file.seek(patch.offset));
        ASSERT_EQ(file.write(patch.bytes), patch.bytes.size());
    }
}

// Header offsets as this code uses them: 0x06 holds the record count, 0x0C the block count, 0x0E
// the first block and 0x10 the last block.
QList<int> expectHeaderMatchesChain(const QString& tablePath) {
    SCOPED_TRACE(tablePath.toStdString());
    const QByteArray file = readAll(tablePath);
    const Layout layout = layoutOf(file);
    const int fileBlocks = u16(file, 0x0C);
    // Worked: with a 2048-byte header and 4096-byte blocks, 3 blocks make 14336 bytes.
    EXPECT_EQ(file.size(), layout.headerSize + qint64(fileBlocks) * layout.blockSize);
    EXPECT_EQ(u16(file, 0x0A), fileBlocks);  // next block to use: none free
    EXPECT_GE(u16(file, 0x3A), fileBlocks);
    EXPECT_EQ(u16(file, 0x4D), 0);  // no free list
    const QList<ChainBlock> chain = chainOf(file, layout, u16(file, 0x0E));
    qint64 records = 0;
    QList<int> numbers;
    for (const ChainBlock& block : chain) {
        records += block.count;
        numbers.append(block.number);
    }
    EXPECT_EQ(u32(file, 0x06), records);
    EXPECT_EQ(u16(file, 0x10), chain.isEmpty() ? 0 : chain.last().number);
    EXPECT_EQ(u16(file, 0x0E), chain.isEmpty() ? 0 : 1);  // block 1 is always the first
    // Every numbered block outside the chain must look empty: its value at +4 is -recordSize and
    // both links are zero.
    for (int number = 1; number <= fileBlocks; ++number) {
        if (numbers.contains(number))
            continue;
        const qint64 at = layout.blockAt(number);
        EXPECT_EQ(s16(file, at + 4), -layout.recordSize) << "block " << number << " out of the chain";
        EXPECT_EQ(u16(file, at), 0) << "block " << number;
        EXPECT_EQ(u16(file, at + 2), 0) << "block " << number;
    }
    return numbers;
}

// The data chain is walked again here rather than taken from expectHeaderMatchesChain. The descent
// starts at the root block, read from index offset 0x1E, with the level count taken from byte
// 0x20.
void expectIndexMatchesData(const QString& tablePath, const QString& indexPath) {
    SCOPED_TRACE(indexPath.toStdString());
    const QByteArray file = readAll(tablePath);
    const QByteArray index = readAll(indexPath);
    const Layout data = layoutOf(file);
    const Layout layout = layoutOf(index);
    const int keySize = layout.recordSize - 6;
    const QList<ChainBlock> chain = chainOf(file, data, u16(file, 0x0E));
    const QList<Entry> leaves =
        leavesUnder(index, layout, u16(index, 0x1E), static_cast<unsigned char>(index[0x20]));
    // The index header's count at 0x06 counts the blocks of the data chain, not its records.
    EXPECT_EQ(u32(index, 0x06), chain.size());
    EXPECT_EQ(index.size(), layout.headerSize + qint64(u16(index, 0x0C)) * layout.blockSize);
    // ASSERT stops here if the counts differ, before the loop indexes both lists.
    ASSERT_EQ(leaves.size(), chain.size());
    for (qsizetype i = 0; i < chain.size(); ++i) {
        // A leaf key is the first keySize bytes of its block's first record.
        EXPECT_EQ(leaves[i].key.toHex(), chain[i].firstRecord.first(keySize).toHex()) << "entry " << i;
        EXPECT_EQ(leaves[i].target, chain[i].number) << "entry " << i;
        EXPECT_EQ(leaves[i].count, chain[i].count) << "entry " << i;
    }
}

}  // namespace zelvar::test

/*
 * Keeps a table's data blocks as record lists in chain order, edits them in memory and turns the
 * result into whole-block patches. The full constructor walks every block from the header's first
 * block and notes the row each block starts at. fromLastBlock keeps only the last block, its link
 * back and the count of earlier records, and after that only append() may change anything.
 * patches() relinks blocks_ in list order, blanks each emptied_ block and keeps only the blocks
 * whose bytes changed.
 */
#include "store/paradox/block_chain.h"

#include <algorithm>
#include <stdexcept>

#include "store/paradox/blocks.h"
#include "store/paradox/bytes.h"

namespace zelvar::store::paradox {

namespace {

// Links between blocks are 16-bit, so newBlockNumber() stops here.
constexpr int kMostBlocks = 0xFFFF;  // block numbers are 16 bits

}  // namespace

BlockChain::BlockChain(const QString& tablePath, const TableHeader& header)
    : path_(tablePath), header_(header) {
    // A 2048-byte block with 100-byte records holds (2048 - 6) / 100 = 20.
    capacity_ = (header_.blockSize - kBlockHeaderSize) / header_.recordSize;
    // Grows as blocks are added, while header_.fileBlocks keeps the file's old count; that old
    // count is what tells stored blocks from new ones.
    fileBlocks_ = header_.fileBlocks;
}

BlockChain::BlockChain(const QString& tablePath, const TableHeader& header, const QByteArray& file)
    : BlockChain(tablePath, header) {
    file_ = file;
    // read() slices every declared block out of the file, so the file must reach the end of the
    // last one.
    if (file_.size() < header_.headerSize + qint64(fileBlocks_) * header_.blockSize)
        throw fileError(
            path_,
            QStringLiteral("o arquivo é menor que os %1 blocos que o cabeçalho declara").arg(fileBlocks_));
    read(file_);
}

void BlockChain::read(const QByteArray& file) {
    // A block seen twice means the links loop.
    QList<bool> visited(fileBlocks_ + 1, false);
    int previous = 0;
    qint64 records = 0;
    for (int number = header_.firstBlock; number != 0;) {
        if (number < 1 || number > fileBlocks_ || visited[number])
            throw fileError(path_,
                            QStringLiteral("a corrente de blocos não se sustenta no bloco %1").arg(number));
        visited[number] = true;
        const QByteArray bytes =
            file.mid(header_.headerSize + qint64(number - 1) * header_.blockSize, header_.blockSize);
        const BlockHeader head = parseBlockHeader(bytes);
        const int count = recordsInBlock(head, header_.recordSize, header_.blockSize);
        // Each block must link back to the block just read, or to 0 for the first.
        if (head.previous != previous || count < 0)
            throw fileError(path_, QStringLiteral("o bloco %1 não se sustenta").arg(number));
        Block block{number, {}};
        for (int i = 0; i < count; ++i)
            block.records.append(bytes.mid(kBlockHeaderSize + i * header_.recordSize, header_.recordSize));
        // Blocks of 10, 15 and 4 records start at rows 0, 10 and 25.
        firstRowOfBlock_.append(records);
        records += count;
        blocks_.append(block);
        previous = number;
        number = head.next;
    }
    if (records != header_.recordCount)
        throw fileError(path_, QStringLiteral("os blocos guardam %1 registros, mas o cabeçalho diz %2")
                                   .arg(records)
                                   .arg(header_.recordCount));
}

BlockChain BlockChain::fromLastBlock(const QString& tablePath, const TableHeader& header, int number,
                                     const QByteArray& bytes) {
    BlockChain chain(tablePath, header);
    const BlockHeader head = parseBlockHeader(bytes);
    const int count = recordsInBlock(head, header.recordSize, header.blockSize);
    // The block must be a whole block numbered within the file and must end the chain. It must
    // hold from 1 to recordCount records, and it must lack a link back exactly when the header
    // names it first.
    if (number < 1 || number > header.fileBlocks || bytes.size() != header.blockSize || head.next != 0 ||
        count < 1 || count > header.recordCount || (head.previous == 0) != (header.firstBlock == number))
        throw fileError(tablePath, QStringLiteral("o último bloco (%1) não termina a corrente").arg(number));
    Block block{number, {}};
    for (int i = 0; i < count; ++i)
        block.records.append(bytes.mid(kBlockHeaderSize + i * header.recordSize, header.recordSize));
    chain.blocks_.append(block);
    chain.tailNumber_ = number;
    chain.tailBytes_ = bytes;
    // Earlier rows are counted but never read.
    chain.recordsBefore_ = header.recordCount - count;
    chain.previousOfFirst_ = head.previous;
    chain.firstRowOfBlock_.append(chain.recordsBefore_);
    return chain;
}

int BlockChain::firstNumber() const {
    if (tailNumber_ != 0)
        return header_.firstBlock;
    return blocks_.isEmpty() ? 0 : blocks_.first().number;
}

QByteArray BlockChain::stored(int number) const {
    // Only the last block's bytes are held, so any other number gives an empty array.
    if (tailNumber_ != 0)
        return number == tailNumber_ ? tailBytes_ : QByteArray();
    return file_.mid(header_.headerSize + qint64(number - 1) * header_.blockSize, header_.blockSize);
}

void BlockChain::requireWholeChain() const {
    if (tailNumber_ != 0)
        throw std::logic_error("a chain read from its last block only takes records appended");
}

qint64 BlockChain::recordCount() const {
    qint64 count = recordsBefore_;
    for (const Block& block : blocks_)
        count += block.records.size();
    return count;
}

std::pair<qsizetype, qsizetype> BlockChain::locate(qsizetype row) const {
    // With starts 0, 10, 25 and row 12, upper_bound finds 25; one back is block 1, at position 12
    // - 10 = 2.
    const auto after = std::upper_bound(firstRowOfBlock_.cbegin(), firstRowOfBlock_.cend(), row);
    const qsizetype block = after - firstRowOfBlock_.cbegin() - 1;
    return {block, row - firstRowOfBlock_[block]};
}

void BlockChain::remove(QList<std::pair<qsizetype, qsizetype>> places) {
    // An empty removal does nothing, even on a chain read from its last block; any other removal
    // throws below.
    if (places.isEmpty() && tailNumber_ != 0)
        return;
    requireWholeChain();
    // From the last place back, so that each place still names its record.
    std::sort(places.begin(), places.end(), std::greater<>());
    for (const auto& [block, position] : places)
        blocks_[block].records.removeAt(position);
    // Walks from the back so that removeAt() shifts no block still to be checked; emptied numbers
    // are kept for patches() to blank.
    for (qsizetype i = blocks_.size() - 1; i >= 0; --i) {
        if (blocks_[i].records.isEmpty()) {
            emptied_.append(blocks_[i].number);
            blocks_.removeAt(i);
        }
    }
    // Block 1 stays the first of the chain: when it empties, the records of
    // the block after it move into it and that block is left empty.
    if (!blocks_.isEmpty() && blocks_.first().number != 1 && blockOneFree()) {
        // Block 1 holds records again, so it is not blanked; the first block's old number is
        // blanked instead.
        emptied_.removeAll(1);
        emptied_.append(blocks_.first().number);
        blocks_.first().number = 1;
    }
}

bool BlockChain::blockOneFree() const {
    if (header_.fileBlocks < 1)
        return false;
    return std::none_of(blocks_.cbegin(), blocks_.cend(),
                        [](const Block& block) { return block.number == 1; });
}

int BlockChain::newBlockNumber() {
    // An empty table starts again at block 1.
    if (blocks_.isEmpty() && blockOneFree()) {
        // A reused block 1 is no longer blanked.
        emptied_.removeAll(1);
        return 1;
    }
    if (fileBlocks_ >= kMostBlocks)
        throw fileError(path_, QStringLiteral("a tabela chegou ao limite de %1 blocos").arg(kMostBlocks));
    // Other emptied blocks are never reused: new blocks go past the file's end.
    return ++fileBlocks_;
}

void BlockChain::append(const QByteArray& record) {
    if (blocks_.isEmpty() || blocks_.last().records.size() >= capacity_)
        blocks_.append(Block{newBlockNumber(), {}});
    blocks_.last().records.append(record);
}

void BlockChain::insertAt(qsizetype block, qsizetype position, const QByteArray& record) {
    requireWholeChain();
    if (blocks_.isEmpty()) {
        blocks_.append(Block{newBlockNumber(), {record}});
        return;
    }
    QList<QByteArray>& records = blocks_[block].records;
    if (records.size() < capacity_) {
        records.insert(position, record);
        return;
    }
    // A record placed after the last record of a full last block starts a new block rather than
    // splitting it.
    if (block == blocks_.size() - 1 && position == records.size()) {
        blocks_.append(Block{newBlockNumber(), {record}});
        return;
    }
    QList<QByteArray> all = records;
    all.insert(position, record);
    // With capacity 4 there are 5 records: 3 are kept and 2 move to a new block. That block sits
    // right after this one in chain order, wherever it lies in the file.
    const qsizetype kept = (all.size() + 1) / 2;
    Block second{newBlockNumber(), all.mid(kept)};
    blocks_[block].records = all.first(kept);
    blocks_.insert(block + 1, second);
}

// The block as stored: its links, how far its records reach, the records,
// and zeros over whatever records it held beyond them; the bytes past that
// as they were.
QByteArray BlockChain::blockBytes(int number, const Block* block, int previous, int next) const {
    // Stored blocks keep their bytes past the records, while blocks past the old file end start as
    // zeros.
    QByteArray bytes = number <= header_.fileBlocks ? stored(number) : QByteArray(header_.blockSize, '\0');
    const int oldCount =
        number <= header_.fileBlocks
            ? std::max(0, recordsInBlock(parseBlockHeader(bytes), header_.recordSize, header_.blockSize))
            : 0;
    const qsizetype count = block ? block->records.size() : 0;
    putLe16(bytes, 0, next);
    putLe16(bytes, 2, previous);
    // With no records this writes -recordSize, which recordsInBlock() reads as 0 records; a record
    // size of 50 gives 0xFFCE.
    putLe16(bytes, 4, static_cast<int>((count - 1) * header_.recordSize));
    for (qsizetype i = 0; i < count; ++i)
        bytes.replace(kBlockHeaderSize + i * header_.recordSize, header_.recordSize, block->records[i]);
    const qsizetype end = kBlockHeaderSize + count * header_.recordSize;
    const qsizetype oldEnd = kBlockHeaderSize + qsizetype(oldCount) * header_.recordSize;
    // Shrinking from 5 to 3 records of 20 bytes zeros bytes 66 to 105.
    if (oldEnd > end)
        bytes.replace(end, oldEnd - end, QByteArray(oldEnd - end, '\0'));
    return bytes;
}

QList<FilePatch> BlockChain::patches() const {
    QList<std::pair<int, QByteArray>> changed;
    for (qsizetype i = 0; i < blocks_.size(); ++i) {
        // previousOfFirst_ is 0 unless the chain was read from its last block.
        const int previous = i > 0 ? blocks_[i - 1].number : previousOfFirst_;
        const int next = i + 1 < blocks_.size() ? blocks_[i + 1].number : 0;
        changed.append({blocks_[i].number, blockBytes(blocks_[i].number, &blocks_[i], previous, next)});
    }
    for (const int number : emptied_)
        changed.append({number, blockBytes(number, nullptr, 0, 0)});
    std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<FilePatch> patches;
    for (const auto& [number, bytes] : changed) {
        const qint64 offset = header_.headerSize + qint64(number - 1) * header_.blockSize;
        // Patches come in block order. New blocks are always written; old ones are written only
        // when changed.
        if (number > header_.fileBlocks || stored(number) != bytes)
            patches.append({path_, offset, bytes});
    }
    return patches;
}

}  // namespace zelvar::store::paradox

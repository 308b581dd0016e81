#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "store/paradox/header.h"
#include "store/paradox/write_plan.h"

namespace zelvar::store::paradox {

// The data blocks of a table's .DB as a chain of records to edit in memory:
// records packed at the start of each block, blocks linked both ways in
// chain order. Blocks a change empties leave the chain (their header marked
// empty; they stay in the file, on no free list); new blocks are added at the
// end of the file; block 1 is always the first of the chain (an empty
// table starts again there). Nothing is written here: patches() gives every block whose
// bytes changed, whole.
class BlockChain {
public:
    struct Block {
        int number = 0;
        QList<QByteArray> records;
    };

    // file: the whole .DB as read. Throws store::DbError (Data) naming the
    // table when the chain does not hold together or disagrees with the
    // header's count of records.
    BlockChain(const QString& tablePath, const TableHeader& header, const QByteArray& file);

    // The chain's last block alone (number, its bytes as read), for records
    // appended to an unkeyed table: the blocks before it are neither read nor
    // written, and only append() may change the chain. Throws store::DbError
    // (Data) when the block does not end the chain or holds more records
    // than the header counts.
    static BlockChain fromLastBlock(const QString& tablePath, const TableHeader& header, int number,
                                    const QByteArray& bytes);

    // The blocks held, in chain order: every block of the chain, or its
    // last block and those appended after it (fromLastBlock).
    const QList<Block>& blocks() const { return blocks_; }
    // The chain's first and last block; 0 when it is empty.
    int firstNumber() const;
    int lastNumber() const { return blocks_.isEmpty() ? 0 : blocks_.last().number; }
    int capacity() const { return capacity_; }  // records a block holds
    int fileBlocks() const { return fileBlocks_; }
    qint64 recordCount() const;

    // Where a row (numbered in chain order from 0) is now: block index and
    // position. Valid until the first removal or insertion.
    std::pair<qsizetype, qsizetype> locate(qsizetype row) const;
    QByteArray& record(std::pair<qsizetype, qsizetype> at) { return blocks_[at.first].records[at.second]; }

    // Removes the records at these places (any order), and the blocks left empty.
    void remove(QList<std::pair<qsizetype, qsizetype>> places);
    // Unkeyed: into the last block's free room, else into a new block.
    void append(const QByteArray& record);
    // Keyed: at position of block index (a block's records stay packed); a
    // full block is split, or followed by a new block when the record goes
    // after the last record of the table.
    void insertAt(qsizetype block, qsizetype position, const QByteArray& record);

    // The blocks to write, in file order: each one whose bytes changed.
    QList<FilePatch> patches() const;

private:
    BlockChain(const QString& tablePath, const TableHeader& header);
    void read(const QByteArray& file);
    // The block's bytes as the file holds them.
    QByteArray stored(int number) const;
    void requireWholeChain() const;
    int newBlockNumber();
    bool blockOneFree() const;
    QByteArray blockBytes(int number, const Block* block, int previous, int next) const;

    QString path_;
    TableHeader header_;
    QByteArray file_;
    int capacity_ = 0;
    int fileBlocks_ = 0;
    QList<Block> blocks_;
    QList<int> emptied_;
    QList<qint64> firstRowOfBlock_;
    // From fromLastBlock: the block read and its bytes, the records of the
    // chain before it, and its link back.
    int tailNumber_ = 0;
    QByteArray tailBytes_;
    qint64 recordsBefore_ = 0;
    int previousOfFirst_ = 0;
};

}  // namespace zelvar::store::paradox

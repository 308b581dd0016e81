#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "store/paradox/block_chain.h"
#include "store/paradox/write_plan.h"

namespace zelvar::store::paradox {

// The .PX of a keyed table rebuilt whole from its data blocks: an entry per
// data block (the block's first key, its number, its count of records, a
// zero), the entries in blocks of the .PX's own size and, when they do not
// fit one, levels above them (an entry per block below: its first key, its
// number, the sum of its counts) up to a single root in block 1. The .PX's
// header is patched in place: entries, blocks, root and levels, and its
// count of index changes once more; every other byte stays as read. Blocks
// of the old index no longer used stay in the file, marked empty.
class PrimaryIndex {
public:
    // Reads the .PX. Throws store::DbError (Data) naming the table when it is
    // no primary index of keys of keySize bytes.
    PrimaryIndex(const QString& tablePath, const QString& indexPath, int keySize);

    // The patches that make the index that of the chain: the blocks, then the header.
    QList<FilePatch> rebuild(const BlockChain& chain) const;

private:
    struct Entry {
        QByteArray key;
        int block = 0;  // a data block at the first level, an index block above
        qint64 count = 0;
    };
    using IndexBlock = QList<Entry>;
    using Level = QList<IndexBlock>;

    static QList<Level> levelsOf(QList<Entry> entries, int capacity);
    QList<int> number(QList<Level>& levels) const;
    QByteArray blockBytes(const IndexBlock& entries, int previous, int next) const;
    QByteArray headerBytes(qsizetype entries, int usedBlocks, int levels) const;

    QString tablePath_;
    QString path_;
    QByteArray file_;
    int keySize_ = 0;
    int recordSize_ = 0;
    int headerSize_ = 0;
    int blockSize_ = 0;
    int fileBlocks_ = 0;
};

}  // namespace zelvar::store::paradox

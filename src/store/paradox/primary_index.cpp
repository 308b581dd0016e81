/*
 * Rebuilds a keyed table's primary index from its block chain and returns the result as patches
 * instead of writing it. The constructor reads the whole .PX and checks its header against the key
 * size and the file length. rebuild makes one entry per data block, groups them into levels with
 * levelsOf, numbers the blocks with number, encodes each block with blockBytes, blanks old blocks
 * that are no longer used, drops patches equal to bytes already in the file, and appends the
 * header patch last.
 */
#include "store/paradox/primary_index.h"

#include <QFile>

#include "store/paradox/blocks.h"
#include "store/paradox/bytes.h"
#include "store/paradox/field_encoding.h"
#include "store/paradox/header.h"

namespace zelvar::store::paradox {

namespace {

constexpr unsigned char kIndexFileType = 1;
// An entry is the key plus these six bytes, so a 10-byte key needs a 16-byte index record.
constexpr int kEntryTrailer = 6;  // block number, count, a zero: flipped shorts

}  // namespace

PrimaryIndex::PrimaryIndex(const QString& tablePath, const QString& indexPath, int keySize)
    : tablePath_(tablePath), path_(indexPath), keySize_(keySize) {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(ErrorKind::Connection, QStringLiteral("tabela %1: o índice %2 não pôde ser lido: %3")
                                                 .arg(tablePath_, path_, file.errorString()));
    file_ = file.readAll();
    const auto refuse = [&](const QString& why) {
        return fileError(tablePath_, QStringLiteral("o índice primário %1 %2").arg(path_, why));
    };
    if (file_.size() < kFixedHeaderSize || static_cast<unsigned char>(file_.at(4)) != kIndexFileType)
        throw refuse(QStringLiteral("não é um índice primário"));
    recordSize_ = static_cast<int>(le16(file_.constData()));
    headerSize_ = static_cast<int>(le16(file_.constData() + 2));
    // Byte 5 counts kilobytes: a value of 2 gives 2048-byte blocks.
    blockSize_ = static_cast<unsigned char>(file_.at(5)) * 1024;
    fileBlocks_ = static_cast<int>(le16(file_.constData() + 0x0C));
    if (recordSize_ != keySize_ + kEntryTrailer)
        throw refuse(QStringLiteral("tem entradas de %1 bytes, mas a chave da tabela tem %2")
                         .arg(recordSize_)
                         .arg(keySize_));
    // A block must hold its header and at least two entries, and the file must hold every declared
    // block, so the later mid() reads in rebuild stay inside file_.
    if (blockSize_ < kBlockHeaderSize + 2 * recordSize_ || headerSize_ < kFixedHeaderSize ||
        file_.size() < headerSize_ + qint64(fileBlocks_) * blockSize_)
        throw refuse(QStringLiteral("está danificado (blocos ou cabeçalho fora do formato)"));
}

// The levels from the first up to the root, their entries in blocks of
// capacity. Above the first level an entry's block is, for now, the
// position of its block in the level below.
QList<PrimaryIndex::Level> PrimaryIndex::levelsOf(QList<Entry> entries, int capacity) {
    // Each pass cuts entries into blocks of capacity and makes one entry per block for the level
    // above. With 250 entries and capacity 100, level 0 has blocks of 100, 100 and 50, level 1 one
    // block of three entries, and the loop stops. Empty input still yields one empty root block.
    QList<Level> levels;
    do {
        Level level;
        for (qsizetype i = 0; i < entries.size(); i += capacity)
            level.append(entries.mid(i, capacity));
        if (level.isEmpty())
            level.append(IndexBlock());  // an empty table's root
        entries.clear();
        for (qsizetype b = 0; b < level.size(); ++b) {
            qint64 count = 0;
            for (const Entry& entry : std::as_const(level[b]))
                count += entry.count;
            entries.append(
                {level[b].isEmpty() ? QByteArray() : level[b].first().key, static_cast<int>(b), count});
        }
        levels.append(level);
    } while (levels.last().size() > 1);
    return levels;
}

// Block numbers from the root down: the root is block 1. Returns the
// number of each level's first block, and turns the positions of the
// entries above the first level into block numbers.
QList<int> PrimaryIndex::number(QList<Level>& levels) const {
    // Levels are numbered from the root down, starting at 1. In the example above, the root is
    // block 1 and level 0 gets blocks 2, 3 and 4; adding first[0]=2 turns the root's positions 0,
    // 1, 2 into 2, 3, 4.
    QList<int> first(levels.size());
    int next = 1;
    for (qsizetype l = levels.size() - 1; l >= 0; --l) {
        first[l] = next;
        next += static_cast<int>(levels[l].size());
    }
    // next-1 is the total block count, which must fit the 16-bit block fields.
    if (next - 1 > 0xFFFF)
        throw fileError(tablePath_,
                        QStringLiteral("o índice primário %1 passaria de 65535 blocos").arg(path_));
    for (qsizetype l = 1; l < levels.size(); ++l)
        for (IndexBlock& block : levels[l])
            for (Entry& entry : block)
                entry.block += first[l - 1];
    return first;
}

QByteArray PrimaryIndex::blockBytes(const IndexBlock& entries, int previous, int next) const {
    QByteArray bytes(blockSize_, '\0');
    putLe16(bytes, 0, next);
    putLe16(bytes, 2, previous);
    // The byte offset of the block's last entry; an empty block stores minus one record size.
    putLe16(bytes, 4, static_cast<int>((entries.size() - 1) * recordSize_));
    for (qsizetype e = 0; e < entries.size(); ++e) {
        const Entry& entry = entries[e];
        // The count is stored in two bytes, so counts above 0x7FFF are refused rather than
        // truncated.
        if (entry.count > 0x7FFF)
            throw fileError(tablePath_,
                            QStringLiteral("o índice primário %1 não comporta %2 registros sob uma entrada")
                                .arg(path_)
                                .arg(entry.count));
        const QByteArray record = entry.key + flippedIntegerBytes(entry.block, 2) +
                                  flippedIntegerBytes(entry.count, 2) + flippedIntegerBytes(0, 2);
        bytes.replace(kBlockHeaderSize + e * recordSize_, recordSize_, record);
    }
    return bytes;
}

// The header as read, with the index's new shape and one more change counted.
QByteArray PrimaryIndex::headerBytes(qsizetype entries, int usedBlocks, int levels) const {
    // The old blocks beyond the new ones stay in the file, so the counts written are never less
    // than fileBlocks_.
    const int blocks = std::max(usedBlocks, fileBlocks_);
    QByteArray header = file_.first(headerSize_);
    putLe32(header, 0x06, static_cast<std::uint32_t>(entries));
    putLe16(header, 0x0A, blocks);
    putLe16(header, 0x0C, blocks);
    putLe16(header, 0x0E, 1);
    putLe16(header, 0x10, usedBlocks);
    putLe16(header, 0x1E, 1);
    header[0x20] = static_cast<char>(levels);
    putLe16(header, 0x3A, std::max<int>(blocks, static_cast<int>(le16(file_.constData() + 0x3A))));
    // The engine takes an index whose count of changes did not move for one out of date.
    const int changes = (static_cast<unsigned char>(file_.at(0x2C)) + 1) & 0xFF;
    header[0x2C] = static_cast<char>(changes == 0 ? 1 : changes);
    return header;
}

QList<FilePatch> PrimaryIndex::rebuild(const BlockChain& chain) const {
    QList<Entry> entries;
    for (const BlockChain::Block& block : chain.blocks())
        entries.append({block.records.first().first(keySize_), block.number, block.records.size()});
    // Capacity counts whole entries after the block header: 2048-byte blocks with a 6-byte header
    // and 16-byte entries give 127.
    QList<Level> levels = levelsOf(entries, (blockSize_ - kBlockHeaderSize) / recordSize_);
    const QList<int> first = number(levels);
    QList<FilePatch> patches;
    int usedBlocks = 0;
    for (qsizetype l = 0; l < levels.size(); ++l) {
        for (qsizetype b = 0; b < levels[l].size(); ++b) {
            const int self = first[l] + static_cast<int>(b);
            const QByteArray bytes =
                blockBytes(levels[l][b], b > 0 ? self - 1 : 0, b + 1 < levels[l].size() ? self + 1 : 0);
            // Block n starts at headerSize_ + (n-1)*blockSize_, because numbering starts at 1.
            patches.append({path_, headerSize_ + qint64(self - 1) * blockSize_, bytes});
            usedBlocks = std::max(usedBlocks, self);
        }
    }
    // The old index's blocks past the new ones: empty.
    for (int old = usedBlocks + 1; old <= fileBlocks_; ++old)
        patches.append({path_, headerSize_ + qint64(old - 1) * blockSize_, blockBytes({}, 0, 0)});
    // Walks backwards so removeAt never shifts an index not yet checked. The header patch is
    // appended afterwards, so it is never dropped.
    for (qsizetype i = patches.size() - 1; i >= 0; --i)
        if (file_.mid(patches[i].offset, blockSize_) == patches[i].bytes)
            patches.removeAt(i);
    patches.append({path_, 0, headerBytes(entries.size(), usedBlocks, static_cast<int>(levels.size()))});
    return patches;
}

}  // namespace zelvar::store::paradox

/*
 * Builds a keyed table's .PX file. It makes one entry per data block from the key of that block's
 * first record plus three flipped shorts. All entries are packed into one root block sized to hold
 * them, and the index header goes in front.
 */
#include "store/paradox/create/primary_index.h"

#include "store/paradox/create/header_builder.h"

namespace zelvar::store::paradox::create {

namespace {

QByteArray flippedShort(int value) {
    // Adds 0x8000 and stores the result big-endian, so the bytes sort in numeric order: 1 becomes
    // 0x80 0x01.
    const int raw = value + 0x8000;
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(raw >> 8);
    bytes[1] = static_cast<char>(raw & 0xFF);
    return bytes;
}

int indexBlockSizeKb(const TableLayout& layout, int entries) {
    // Each entry is the key plus 6 bytes. 100 entries of a 4-byte key need 6 + 100 * 10 = 1006
    // bytes, which rounds up to 1 KB.
    const int needed = 6 + entries * (layout.keySize + 6);
    const int kb = std::max(layout.options.blockSizeKb, (needed + 1023) / 1024);
    if (kb > 32)
        throw WriteError(QStringLiteral("tabela %1: %2 blocos de dados são demais para um índice primário de "
                                        "um nível")
                             .arg(layout.tableName)
                             .arg(entries));
    return kb;
}

}  // namespace

QByteArray primaryIndexFile(const TableLayout& layout, const QList<QByteArray>& records,
                            const PackedBlocks& blocks, const QByteArray& encodedName) {
    if (blocks.blocks() > 0x7FFF)
        throw WriteError(QStringLiteral("tabela %1: %2 blocos de dados além do que o índice primário numera")
                             .arg(layout.tableName)
                             .arg(blocks.blocks()));
    QList<QByteArray> entries;
    for (int b = 0; b < blocks.blocks(); ++b)
        entries.append(records[blocks.firstRecords[b]].left(layout.keySize) + flippedShort(b + 1) +
                       flippedShort(blocks.counts[b]) + flippedShort(0));
    const int blockSizeKb = indexBlockSizeKb(layout, static_cast<int>(entries.size()));
    const int entrySize = layout.keySize + 6;
    // Passing the entry count as records per block puts every entry in a single block. With no
    // data blocks, the index has no blocks at all.
    const PackedBlocks root = entries.isEmpty() ? PackedBlocks{}
                                                : packBlocks(entries, entrySize, blockSizeKb * 1024,
                                                             static_cast<int>(entries.size()));
    const ChainFacts chain{entries.size(), root.blocks(), 0};
    return indexHeader(layout, chain, blockSizeKb, encodedName) + root.bytes;
}

}  // namespace zelvar::store::paradox::create

#include "store/paradox/create/header_builder.h"

#include "store/paradox/bytes.h"

namespace zelvar::store::paradox::create {

namespace {

constexpr int kHeaderUnit = 0x800;
constexpr int kFixedPart = 0x58;
constexpr int kDataHeaderEnd = 0x78;
constexpr std::uint32_t kNoFirstPassword = 0xFF00FF00;
constexpr int kTableFile = 0;
constexpr int kUnkeyedTableFile = 2;
constexpr int kPrimaryIndexFile = 1;

// The words every header starts with: record size, the file kind, the block
// size, the record count and the chain of blocks (all in use, in order).
void putFixedPart(QByteArray& header, int recordSize, int fileType, int blockSizeKb,
                  const ChainFacts& chain) {
    putLe16(header, 0x00, recordSize);
    header[0x04] = static_cast<char>(fileType);
    header[0x05] = static_cast<char>(blockSizeKb);
    putLe32(header, 0x06, static_cast<std::uint32_t>(chain.records));
    putLe16(header, 0x0A, chain.blocks);  // the next block to use: none free
    putLe16(header, 0x0C, chain.blocks);
    putLe16(header, 0x0E, chain.blocks > 0 ? 1 : 0);
    putLe16(header, 0x10, chain.blocks);
    putLe16(header, 0x3A, chain.blocks);
}

// The space the parts take, rounded up to whole header units.
void padHeader(QByteArray& header, int realSize) {
    header.resize(((realSize + kHeaderUnit - 1) / kHeaderUnit) * kHeaderUnit, '\0');
    putLe16(header, 0x02, static_cast<int>(header.size()));
    putLe16(header, 0x51, realSize);
}

void putDescriptors(QByteArray& header, const TableLayout& layout, int count) {
    for (int i = 0; i < count; ++i) {
        header.append(static_cast<char>(layout.fields[i].spec.type));
        header.append(static_cast<char>(layout.fields[i].sizeByte));
    }
}

void putTableName(QByteArray& header, const QByteArray& name, int slot) {
    QByteArray bytes = name;
    bytes.resize(slot, '\0');
    header.append(bytes);
}

// 0x58-0x77: level, no password, field count, code page and where the field
// numbers and the collation's name are.
void putDataHeader(QByteArray& header, const TableLayout& layout) {
    const int level = 0x100 + layout.options.version;
    putLe16(header, 0x58, level);
    putLe16(header, 0x5A, level);
    putLe16(header, 0x64, static_cast<int>(layout.fields.size()) + 1);
    putLe16(header, 0x6A, layout.options.codePage);
    header[0x6C] = 1;
    header[0x6D] = 1;
}

}  // namespace

QByteArray tableHeader(const TableLayout& layout, const ChainFacts& chain) {
    const int count = static_cast<int>(layout.fields.size());
    QByteArray header(kDataHeaderEnd, '\0');
    putFixedPart(header, layout.recordSize, layout.keyed() ? kTableFile : kUnkeyedTableFile,
                 layout.options.blockSizeKb, chain);
    putLe16(header, 0x21, count);
    putLe16(header, 0x23, layout.options.keyFields);
    putLe32(header, 0x25, kNoFirstPassword);
    header[0x12] = 1;
    header[0x29] = static_cast<char>(layout.sortOrderCode);
    header[0x2D] = 2;  // an index beside a table counted as changed fewer times is taken as stale
    header[0x2E] = 1;
    header[0x39] = static_cast<char>(layout.options.version);
    putLe16(header, 0x3E, 0x0F1F);
    putLe32(header, 0x49, static_cast<std::uint32_t>(chain.lastAutoIncrement));
    header[0x56] = 0x20;
    putDataHeader(header, layout);
    putDescriptors(header, layout, count);
    header.append(QByteArray(4 + 4 * count, '\0'));  // the engine's memory pointers
    putTableName(header, layout.encodedTableName, layout.tableNameSlot);
    for (const LaidOutField& field : layout.fields)
        header.append(field.encodedName + '\0');
    putLe16(header, 0x66, static_cast<int>(header.size()) - kFixedPart);
    for (int number = 1; number <= count; ++number) {
        header.append(2, '\0');
        putLe16(header, header.size() - 2, number);
    }
    putLe16(header, 0x6E, static_cast<int>(header.size()) - kFixedPart);
    header.append(layout.options.sortOrderId.toLatin1() + '\0');
    padHeader(header, static_cast<int>(header.size()));
    return header;
}

QByteArray indexHeader(const TableLayout& layout, const ChainFacts& chain, int blockSizeKb,
                       const QByteArray& encodedName) {
    QByteArray header(kFixedPart, '\0');
    putFixedPart(header, layout.keySize + 6, kPrimaryIndexFile, blockSizeKb, chain);
    header[0x12] = 2;                                 // the table's counter + 1, as the engine leaves them
    putLe16(header, 0x1E, chain.blocks > 0 ? 1 : 0);  // the root block
    header[0x20] = 1;                                 // one level: the root points at data blocks
    putLe16(header, 0x21, layout.options.keyFields);
    header[0x29] = static_cast<char>(layout.sortOrderCode);
    header[0x2C] = 1;  // the index's change count: an index never changed is taken as invalid
    header[0x39] = static_cast<char>(layout.options.version);
    putDescriptors(header, layout, layout.options.keyFields);
    header.append(QByteArray(4, '\0'));
    putTableName(header, encodedName, layout.tableNameSlot);
    padHeader(header, static_cast<int>(header.size()));
    return header;
}

}  // namespace zelvar::store::paradox::create

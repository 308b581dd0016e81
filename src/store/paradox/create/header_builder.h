#pragma once

#include <QByteArray>

#include "store/paradox/create/table_layout.h"

namespace zelvar::store::paradox::create {

// What the header says of the blocks that follow it.
struct ChainFacts {
    qint64 records = 0;
    int blocks = 0;  // all in use, chained 1..blocks
    qint64 lastAutoIncrement = 0;
};

// The header of the .DB file: the fixed part, the data header (level 4.x and
// later), the field descriptors, the table name, the field names, the field
// numbers and the collation's name; zero-padded to a multiple of 0x800.
QByteArray tableHeader(const TableLayout& layout, const ChainFacts& chain);

// The header of the .PX file of a single-level index: the fixed part, the key
// fields' descriptors and the index file's name, zero-padded to 0x800.
QByteArray indexHeader(const TableLayout& layout, const ChainFacts& chain, int blockSizeKb,
                       const QByteArray& encodedName);

}  // namespace zelvar::store::paradox::create

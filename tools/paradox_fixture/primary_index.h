#pragma once

#include <QByteArray>
#include <QList>

#include "paradox_fixture/data_blocks.h"
#include "paradox_fixture/table_layout.h"

namespace zelvar::paradoxfixture {

// The .PX file of a keyed table: a single-level index whose root block holds
// one entry per data block, in chain order: the key of the block's first
// record, then the block number, its record count and 0 as flipped shorts.
// The index's blocks are as large as the table's, or larger when the entries
// need it. Throws WriteError when the entries outgrow a 32 KB root.
QByteArray primaryIndexFile(const TableLayout& layout, const QList<QByteArray>& records,
                            const PackedBlocks& blocks, const QByteArray& encodedName);

}  // namespace zelvar::paradoxfixture

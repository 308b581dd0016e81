#pragma once

#include <QByteArray>
#include <QList>

#include "store/paradox/create/data_blocks.h"
#include "store/paradox/create/table_layout.h"

namespace zelvar::store::paradox::create {

// The .PX file of a keyed table: a single-level index whose root block holds
// one entry per data block, in chain order: the key of the block's first
// record, then the block number, its record count and 0 as flipped shorts.
// The index's blocks are as large as the table's, or larger when the entries
// need it. Throws WriteError when the entries outgrow a 32 KB root.
QByteArray primaryIndexFile(const TableLayout& layout, const QList<QByteArray>& records,
                            const PackedBlocks& blocks, const QByteArray& encodedName);

}  // namespace zelvar::store::paradox::create

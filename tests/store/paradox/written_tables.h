#pragma once

#include <QList>
#include <QString>

#include "store/paradox/write_plan.h"

namespace zelvar::test {

// Puts a plan's patches into the files, in order (open, seek, write): what
// the real journal does, without its journal.
void applyPlan(const store::paradox::WritePlan& plan);

// The .DB's header against its block chain, from the bytes alone: the
// record count is the chain's, first and last block are the chain's ends,
// block 1 first (0 when empty), the links go both ways, the file holds exactly fileBlocks blocks, no free
// list, and every block out of the chain is marked empty. Returns the
// blocks of the chain, in order.
QList<int> expectHeaderMatchesChain(const QString& tablePath);

// The .PX against the data blocks, from the bytes alone: an entry per block
// of the chain, in chain order, holding the block's first key, its number and
// its count of records (and a zero), through every level from the root; the
// header's entries, root and levels agree.
void expectIndexMatchesData(const QString& tablePath, const QString& indexPath);

}  // namespace zelvar::test

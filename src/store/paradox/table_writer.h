#pragma once

#include <QString>

#include "store/error.h"
#include "store/paradox/write_plan.h"

namespace zelvar::store::paradox {

// The table's files are no longer those the changes were prepared on: the
// back office program (or another writer) wrote meanwhile. Read the table
// again and prepare the changes again. An ErrorKind::Data error.
class TableChangedError : public DbError {
public:
    explicit TableChangedError(const QString& tablePath);
};

// Every byte that applying the changes to the table writes, read from its
// files as they are now: the .MB's new blobs, the data blocks, the .PX
// rebuilt (keyed tables), then the .MB's and the .DB's headers, patched in
// place. Rows are those of changes.basedOn, numbered in chain order from 0.
// Deletes and updates are applied before inserts; a keyed table's update
// that changes the key moves the record where the key goes.
//
// Throws TableChangedError when the files' signature is not changes.basedOn,
// and store::DbError (Data) naming the table for changes it cannot make
// exactly: a value its field cannot hold (naming field and value), a key
// that already exists (naming the key), an insert or a key change in a
// keyed table whose alpha keys follow a sort order this writer does not
// reproduce (an update that keeps its key and a delete are written), a table with a
// secondary index (naming the index file), a write-protected table, one
// the engine marked for rebuilding, one with a list of free blocks, rows out
// of range. Nothing is written either way.
WritePlan planTableWrite(const QString& tablePath, const TableChanges& changes);

// Why no change at all can be written to the table (a secondary index, write
// protection, a mark for rebuilding, a list of free blocks, a keyed table
// without its .PX, a header it cannot read), naming the table; empty when
// changes can be. Reads the header alone.
QString tableWriteRefusal(const QString& tablePath);

}  // namespace zelvar::store::paradox

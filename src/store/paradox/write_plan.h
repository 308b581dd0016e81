#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

#include "store/paradox/snapshot.h"
#include "store/paradox/sql_value.h"

namespace zelvar::store::paradox {

// Bytes to put at an offset of a file; a file grows to hold them.
struct FilePatch {
    QString path;
    qint64 offset = 0;
    QByteArray bytes;
};

// Every byte one change of a table's files writes, in the order to write
// them: the .MB first, then the data blocks and the indexes, the headers last.
// Patches hold whole pieces (a block, a header), never a diff, so that putting
// them again after a crash leaves the same files.
struct WritePlan {
    QList<FilePatch> patches;
    bool isEmpty() const { return patches.isEmpty(); }
};

// The rows to change in one table, as one snapshot of it numbered them (the
// position in the block chain, from 0). Values as the SQL table gives them
// (see createParadoxTable and SqlValue), a value per field.
struct TableChanges {
    FileSignature basedOn;  // the files these positions belong to
    QList<QList<SqlValue>> inserts;
    QList<std::pair<qsizetype, QList<SqlValue>>> updates;
    QList<qsizetype> deletes;
    bool isEmpty() const { return inserts.isEmpty() && updates.isEmpty() && deletes.isEmpty(); }
};

}  // namespace zelvar::store::paradox

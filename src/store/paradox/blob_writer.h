#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "store/paradox/field.h"
#include "store/paradox/write_plan.h"

namespace zelvar::store::paradox {

// Puts memo and blob values where the reader finds them: in the record's
// leader when they fit, else in a new single-blob block appended to the .MB
// file (with a copy of their first bytes in the leader). Blocks are never
// reused: a replaced blob's old block stays in the file, unused, as the
// engine leaves free blocks. Nothing is written here; the .MB's bytes come
// out as patches.
class BlobWriter {
public:
    // tablePath: the .DB file; its .MB is found beside it (in any letter case).
    explicit BlobWriter(const QString& tablePath);

    // The field's bytes in the record (leader and the 10-byte descriptor)
    // for a blob of these bytes; empty content is NULL. Throws
    // store::DbError (Data) naming the table and field when the blob needs
    // the .MB and the table has none, or one this writer cannot add to, and
    // for a graphic longer than its leader (its block holds more than this
    // writer knows).
    QByteArray fieldBytes(const Field& field, const QByteArray& content);

    // The .MB's new blocks; none when every blob fit in its leader.
    const QList<FilePatch>& blockPatches() const { return blocks_; }
    // The .MB's header with the count of blobs written (which each new
    // blob's descriptor carries), to write after the blocks; nothing when no
    // block was added.
    std::optional<FilePatch> headerPatch() const;

private:
    void openFile(const Field& field);
    std::uint32_t appendBlock(const QByteArray& content, int modification);

    QString tablePath_;
    QString mbPath_;
    QByteArray header_;  // the .MB's first 4 KB unit, as read and then counted
    qint64 end_ = 0;     // where the next block goes
    QList<FilePatch> blocks_;
};

}  // namespace zelvar::store::paradox

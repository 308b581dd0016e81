#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

#include "store/paradox/field_decoding.h"

namespace zelvar::store::paradox {

// The .MB file beside a table: the blobs (memos, binaries, graphics) that do
// not fit in their record's leader. Opened at the first blob that needs it.
class BlobFile {
public:
    // tablePath: the .DB file; the .MB is found beside it in any letter case.
    explicit BlobFile(const QString& tablePath);

    // The whole blob the pointer names; the leader alone when it holds it.
    // Throws BadValue when the .MB does not hold what the pointer says (a
    // blob written after its record was read, or a damaged file) and
    // store::DbError when the .MB file is missing or unreadable.
    QByteArray read(const BlobPointer& pointer, bool graphic);

private:
    void open();
    QByteArray readAt(qint64 offset, qint64 count);
    QByteArray readSingleBlob(qint64 offset, const BlobPointer& pointer, bool graphic);
    QByteArray readSlot(qint64 offset, int slot, const BlobPointer& pointer);

    QString tablePath_;
    std::unique_ptr<QFile> file_;
};

// A file beside the table with another extension, found in any letter case;
// the name in the table's own case when none is there.
QString siblingFile(const QString& tablePath, const QString& extension);

}  // namespace zelvar::store::paradox

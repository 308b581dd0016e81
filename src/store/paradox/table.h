#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "store/paradox/blob_file.h"
#include "store/paradox/code_pages.h"
#include "store/paradox/header.h"

namespace zelvar::store::paradox {

// How hard a reader tries before it reports a block that does not hold
// together: the back office program may be writing it at that moment.
struct ReadOptions {
    int attempts = 5;
    int pauseMs = 20;  // between two attempts
    // Called instead of the pause before attempt 2, 3, ... (tests change the
    // file there).
    std::function<void(int attempt)> beforeAttempt;
};

// One record: a value per field, in field order (see decodeValue for the
// types; memos are QString, the other blobs QByteArray; NULL is an invalid
// QVariant).
using Record = QList<QVariant>;

// A table's .DB file (and its .MB when a blob needs it), read-only. Records
// come in the order of the block chain, one block in memory at a time.
//
// Errors are store::DbError naming the file: ErrorKind::Connection when the
// file cannot be opened or read, ErrorKind::Data when it is no table this
// reader can read (encrypted, an unknown level, a damaged header) or a block
// still does not hold together after the attempts.
class Table {
public:
    // Opens the file and reads its header.
    explicit Table(const QString& path, ReadOptions options = {});
    ~Table();
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;

    const QString& path() const { return path_; }
    const TableHeader& header() const { return header_; }
    const QList<Field>& fields() const { return header_.fields; }

    // Calls visit for every record. The header is read again first, so that
    // each pass sees the table as it is now; a pass during which the header
    // says records came, went or moved ends in an error (read again: the back
    // office program wrote meanwhile). An error may come after some records
    // were visited; what visit did with them is the caller's.
    void forEachRecord(const std::function<void(const Record&)>& visit);

    QList<Record> readAll();

    // The records as stored, one after the other (header().recordSize bytes
    // each), from a pass like forEachRecord's that checks the blocks' chain
    // but decodes no value: the caller decodes the fields it needs with
    // value(). The header is that of the pass.
    QByteArray readRecordBytes();

    // The value of a field of a record as stored (see Record). Memos and
    // blobs come from the .MB file as it is now. Throws BadValue.
    QVariant value(const Field& field, QByteArrayView record);
    // The decoder of the table's texts.
    const TextDecoder& decoder() const { return *decoder_; }

private:
    struct Pass;
    struct StoredBlock;
    TableHeader readHeader();
    QByteArray readBytes(qint64 offset, qint64 count) const;
    int currentFileBlocks() const;
    QByteArray chainState() const;
    void forEachBlock(const std::function<void(const StoredBlock&)>& check,
                      const std::function<void(const StoredBlock&)>& visit);
    StoredBlock readBlock(Pass& pass, int block, const std::function<void(const StoredBlock&)>& check);
    StoredBlock tryBlock(Pass& pass, int block, int fileBlocks);
    QList<Record> decodeBlock(const StoredBlock& block);
    Record decodeRecord(QByteArrayView bytes);
    void checkCount(qint64 counted);

    QString path_;
    ReadOptions options_;
    std::unique_ptr<QFile> file_;
    TableHeader header_;
    std::optional<TextDecoder> decoder_;
    std::unique_ptr<BlobFile> blobs_;
};

}  // namespace zelvar::store::paradox

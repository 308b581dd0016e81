/*
 * Builds a whole new table from field specs and rows. layOut checks and places the fields,
 * encodeRows turns the rows into record bytes and fills the blob store, and keyed tables are then
 * sorted on their leading key bytes. packBlocks splits the records into blocks, and the header,
 * primary index and blob file are built from those results. Encoding, sorting, packing and
 * building the index all happen before the first file is written. The files then go out in a fixed
 * order: the .MB (or its removal), the .DB, then the .PX (or its removal).
 */
#include "store/paradox/create/table_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "store/paradox/blob_file.h"
#include "store/paradox/create/data_blocks.h"
#include "store/paradox/create/header_builder.h"
#include "store/paradox/create/key_order.h"
#include "store/paradox/create/primary_index.h"
#include "store/paradox/create/record_encoder.h"

namespace zelvar::store::paradox::create {

namespace {

// A file written through a temporary one renamed into place: a failure
// leaves the old file (or none) behind, never half a file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw WriteError(
            QStringLiteral("o arquivo %1 não pôde ser gravado: %2").arg(path, file.errorString()));
}

// A missing file is not an error. Only a file that exists and cannot be removed throws, so a stale
// sibling of an older table never stays behind silently.
void removeFile(const QString& path) {
    if (QFile::exists(path) && !QFile::remove(path))
        throw WriteError(
            QStringLiteral("o arquivo %1, de uma tabela anterior, não pôde ser removido").arg(path));
}

// The sibling's name beside the table, in its letter case when one exists.
QString sibling(const QString& dbPath, const QString& extension) {
    return store::paradox::siblingFile(dbPath, extension);
}

}  // namespace

void writeTable(const QString& dbPath, const QList<FieldSpec>& fields, const QList<QList<QVariant>>& rows,
                const WriteOptions& options) {
    const TextEncoder text(options.codePage);
    // With no name in the options, the header keeps the file's own name, e.g. a path ending in
    // CLIENTES.DB gives CLIENTES.DB.
    const QString tableName = options.tableName.isEmpty() ? QFileInfo(dbPath).fileName() : options.tableName;
    const TableLayout layout = layOut(tableName, fields, options, text);
    BlobStore blobs;
    EncodedRows encoded = encodeRows(layout, rows, text, blobs);
    // Sorting comes before packing, so the blocks and the index both see the records in key order,
    // compared on their first keySize bytes.
    if (layout.keyed())
        sortByKey(encoded.records, layout.keySize, tableName);
    const PackedBlocks blocks =
        packBlocks(encoded.records, layout.recordSize, layout.blockSize, layout.recordsPerBlock);
    // Block numbers must fit in 16 bits, so a table of more than 65535 blocks is rejected before
    // anything is written.
    if (blocks.blocks() > 0xFFFF)
        throw WriteError(QStringLiteral("tabela %1: %2 blocos além do que o formato numera")
                             .arg(tableName)
                             .arg(blocks.blocks()));
    const ChainFacts chain{encoded.records.size(), blocks.blocks(), encoded.lastAutoIncrement};
    const QString indexPath = sibling(dbPath, QStringLiteral("PX"));
    // The index file's own name is encoded in the table's code page, so a name with a character
    // the code page lacks throws here, still before any write.
    const QByteArray index =
        layout.keyed()
            ? primaryIndexFile(layout, encoded.records, blocks,
                               text.encode(QFileInfo(indexPath).fileName(), QStringLiteral("índice")))
            : QByteArray();
    const QString blobPath = sibling(dbPath, QStringLiteral("MB"));
    if (layout.hasBlobs())
        writeFile(blobPath, blobs.bytes());
    else
        removeFile(blobPath);
    // The .DB is the header bytes followed directly by the packed blocks.
    writeFile(dbPath, tableHeader(layout, chain) + blocks.bytes);
    if (layout.keyed())
        writeFile(indexPath, index);
    else
        removeFile(indexPath);
}

}  // namespace zelvar::store::paradox::create

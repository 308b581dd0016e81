/*
 * Turns each row into one record by concatenating its encoded field values in layout order. A
 * blob-type field becomes a zero-padded leader plus a 10-byte descriptor, and blobs too large for
 * the leader go to the BlobStore. Other fields go through encodeValue. While encoding, it keeps
 * the largest autoincrement value for the table header.
 */
#include "store/paradox/create/record_encoder.h"

#include "store/paradox/create/value_encoder.h"

namespace zelvar::store::paradox::create {

namespace {

using store::paradox::FieldType;

// Memos are text in the table's code page; the other blob types are bytes.
QByteArray blobBytes(const LaidOutField& field, const QVariant& value, const TextEncoder& text,
                     const QString& where) {
    if (field.spec.type == FieldType::Memo)
        return text.encode(value.toString(), where);
    // Any value that is not a QByteArray, such as a string, is rejected instead of converted.
    if (value.typeId() != QMetaType::QByteArray)
        throw WriteError(QStringLiteral("%1: o valor não é uma sequência de bytes").arg(where));
    return value.toByteArray();
}

// A blob field: the leader holds the blob's first bytes (the whole blob when
// it fits, with no .MB pointer), then the 10-byte descriptor.
QByteArray encodeBlob(const LaidOutField& field, const QVariant& value, const TextEncoder& text,
                      BlobStore& blobs, const QString& where) {
    // The descriptor takes the field's last 10 bytes, so a 60-byte memo field leaves a 50-byte
    // leader.
    const int leaderSize = field.size - 10;
    // A null value counts as an empty blob: an all-zero leader and a descriptor of length 0.
    const QByteArray blob = value.isNull() ? QByteArray() : blobBytes(field, value, text, where);
    QByteArray bytes = blob.left(leaderSize);
    bytes.resize(leaderSize, '\0');
    // A blob that fits stays only in the record, for example 30 bytes in a 50-byte leader, with a
    // descriptor built from its length and zeros. A 51-byte blob is also stored through the
    // BlobStore, which supplies the descriptor.
    if (blob.size() <= leaderSize)
        return bytes + blobDescriptor(0, static_cast<std::uint32_t>(blob.size()), 0);
    return bytes + blobs.add(blob, field.spec.type == FieldType::Graphic, where);
}

}  // namespace

EncodedRows encodeRows(const TableLayout& layout, const QList<QList<QVariant>>& rows, const TextEncoder& text,
                       BlobStore& blobs) {
    EncodedRows result;
    result.records.reserve(rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QList<QVariant>& row = rows[r];
        // Each row must give exactly one value per laid-out field, in field order.
        if (row.size() != layout.fields.size())
            throw WriteError(QStringLiteral("tabela %1, linha %2: %3 valores para %4 campos")
                                 .arg(layout.tableName)
                                 .arg(r + 1)
                                 .arg(row.size())
                                 .arg(layout.fields.size()));
        QByteArray record;
        record.reserve(layout.recordSize);
        for (qsizetype f = 0; f < row.size(); ++f) {
            const LaidOutField& field = layout.fields[f];
            const QString where = QStringLiteral("tabela %1, linha %2, campo %3")
                                      .arg(layout.tableName)
                                      .arg(r + 1)
                                      .arg(field.spec.name);
            if (store::paradox::isBlobType(field.spec.type)) {
                record += encodeBlob(field, row[f], text, blobs, where);
                continue;
            }
            // Null autoincrement values are rejected before encoding, so the running maximum only
            // ever sees given values.
            if (field.spec.type == FieldType::AutoIncrement && row[f].isNull())
                throw WriteError(QStringLiteral("%1: autoincremento sem valor").arg(where));
            record += encodeValue(field.spec, field.size, row[f], text, where);
            // The maximum starts at 0, so a table whose autoincrement values are all negative also
            // reports 0.
            if (field.spec.type == FieldType::AutoIncrement)
                result.lastAutoIncrement = std::max(result.lastAutoIncrement, row[f].toLongLong());
        }
        result.records.append(record);
    }
    return result;
}

}  // namespace zelvar::store::paradox::create

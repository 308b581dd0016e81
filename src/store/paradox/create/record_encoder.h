#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

#include "store/paradox/create/blob_store.h"
#include "store/paradox/create/table_layout.h"

namespace zelvar::store::paradox::create {

// The records of a new table, in the rows' order, and what the header needs
// to know of them.
struct EncodedRows {
    QList<QByteArray> records;
    qint64 lastAutoIncrement = 0;  // the largest autoincrement value; 0: none
};

// Encodes every row (one value per field), putting the blobs that outgrow
// their leader into `blobs`. Throws WriteError naming the table, the row
// (counted from 1) and the field.
EncodedRows encodeRows(const TableLayout& layout, const QList<QList<QVariant>>& rows, const TextEncoder& text,
                       BlobStore& blobs);

}  // namespace zelvar::store::paradox::create

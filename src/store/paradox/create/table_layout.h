#pragma once

#include <QByteArray>
#include <QList>

#include "store/paradox/create/table_writer.h"
#include "store/paradox/create/text_encoder.h"

namespace zelvar::store::paradox::create {

// A field as the new table lays it out.
struct LaidOutField {
    FieldSpec spec;
    int sizeByte = 0;  // the descriptor's size byte (BCD: the decimals)
    int size = 0;      // bytes in the record
    int offset = 0;
    QByteArray encodedName;
};

// The checked shape of a new table: its fields in the record and the options
// its header is written from.
struct TableLayout {
    QString tableName;
    QByteArray encodedTableName;
    WriteOptions options;
    QList<LaidOutField> fields;
    int recordSize = 0;
    int blockSize = 0;  // bytes
    int recordsPerBlock = 0;
    int sortOrderCode = 0;  // the header's one-byte collation code
    int tableNameSlot = 0;  // 79 or 261 bytes by level
    int keySize = 0;        // bytes of the leading key fields

    bool keyed() const { return options.keyFields > 0; }
    bool hasBlobs() const;
};

// Checks the fields and options against what the format and this writer
// support (the level's types, sizes, one autoincrement, key fields that can
// be sorted as the engine sorts them) and lays the record out. Throws
// WriteError naming the table and the field.
TableLayout layOut(const QString& tableName, const QList<FieldSpec>& fields, const WriteOptions& options,
                   const TextEncoder& text);

}  // namespace zelvar::store::paradox::create

#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "store/paradox/create/table_writer.h"
#include "store/paradox/create/text_encoder.h"

namespace zelvar::store::paradox::create {

// The bytes a value of a field kept wholly in the record (every type but the
// blob types) takes: `size` bytes, all zero for NULL, numbers in the
// sortable flipped big-endian form, so that a stored zero is not NULL.
// Throws WriteError naming `where` for a value the field cannot hold (a text
// longer than the field, a number out of range, a value of another kind);
// nothing is ever cut or rounded.
QByteArray encodeValue(const FieldSpec& field, int size, const QVariant& value, const TextEncoder& text,
                       const QString& where);

}  // namespace zelvar::store::paradox::create

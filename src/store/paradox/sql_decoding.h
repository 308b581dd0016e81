#pragma once

#include <QByteArrayView>

#include "store/paradox/code_pages.h"
#include "store/paradox/field.h"
#include "store/paradox/sql_value.h"

namespace zelvar::store::paradox {

// A field's value in the form sqlValueOf gives it, straight from the bytes
// of a field that lives wholly in the record, without the detour through the
// reader's value: false, out untouched, for the types it leaves to that
// detour (BCD, bytes, blobs, a value the reader must name as wrong). out's
// buffer is reused. Throws BadValue.
bool decodeSqlValue(const Field& field, QByteArrayView bytes, const TextDecoder& decoder, SqlValue& out);

}  // namespace zelvar::store::paradox

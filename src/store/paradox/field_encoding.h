#pragma once

#include <QByteArray>
#include <QString>

#include "store/paradox/code_pages.h"
#include "store/paradox/field.h"
#include "store/paradox/field_decoding.h"
#include "store/paradox/sql_value.h"

namespace zelvar::store::paradox {

// The inverse of decodeValue and sqlValueOf: a field's bytes from a value in
// the forms SQL gives it (INTEGER, REAL, TEXT in UTF-8, BLOB). Dates are
// "yyyy-MM-dd" (or that date at "00:00:00"), times "HH:mm:ss[.zzz]",
// timestamps "yyyy-MM-dd HH:mm:ss[.zzz]", logicals 0 or 1, BCD numbers
// INTEGER, REAL or their exact digits as TEXT. A number bound as text is
// taken as the number it reads as, as a column of numbers takes it. NULL: all zero bytes; a zero is
// stored with the sign flipped, never as NULL.
//
// Throws BadValue, naming the value, for one the field cannot hold exactly:
// a text longer than the field or with a character the code page has not, a
// number past the type's range or with a fraction where none fits, a date
// out of the calendar, a value of a form the type does not take. Blob fields
// are written by BlobWriter (their content: blobContent).
QByteArray encodeValue(const Field& field, const SqlValue& value, const TextEncoder& encoder);

// The bytes of a blob field's value: a memo's text in the code page, the
// other blob types as given. Empty for NULL. Throws BadValue.
QByteArray blobContent(const Field& field, const SqlValue& value, const TextEncoder& encoder);

// The value as an error message shows it.
QString describeValue(const SqlValue& value);

// A two's-complement integer of size bytes, big-endian, the sign bit flipped.
QByteArray flippedIntegerBytes(qint64 value, int size);

}  // namespace zelvar::store::paradox

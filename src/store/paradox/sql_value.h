#pragma once

#include <QByteArray>
#include <QVariant>

#include "store/paradox/field.h"

namespace zelvar::store::paradox {

// A field's value in the form SQL receives it through the module: the forms
// of the SQLite dialect (dates and times as text, logicals as 0/1).
struct SqlValue {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;  // Text: UTF-8; Blob: as stored
};

// How SQL compares a column of the field's type: as numbers, as texts, or
// not at all by the module's lookups (blobs).
enum class Comparison { Numeric, Text, None };

Comparison comparisonOf(FieldType type);

// The column type a field is declared with: INTEGER, REAL, NUMERIC,
// VARCHAR(n) for alpha fields, TEXT or BLOB.
QString declaredType(const Field& field);

// value: as the reader decodes it (NULL an invalid QVariant).
SqlValue sqlValueOf(const Field& field, const QVariant& value);

// The order SQL sorts values in (ORDER BY, BINARY collation): NULL first,
// then numbers by value, then texts byte by byte, then blobs. Negative when
// a comes first, 0 when they are equal, positive when b does.
int compareSql(const SqlValue& a, const SqlValue& b);

// Appends to keys the value's sort key: keys of values (and of lists of
// values, appended one after the other) sort byte by byte as compareSql
// sorts the values. False, for a whole number past 2^53, when a key cannot
// hold the value exactly.
bool appendSortKey(const SqlValue& value, QByteArray& keys);

// A key under which equal values (as SQL compares them in a column of their
// kind) are found together: 5 and 5.0 share one. Empty for NULL and blobs,
// which lookups never find.
QByteArray lookupKey(const SqlValue& value);

}  // namespace zelvar::store::paradox

#pragma once

#include <QString>

#include "store/paradox/create/table_writer.h"

namespace zelvar::store::paradox::create {

// The field a column of a SQL table becomes, by its declared type:
// VARCHAR(n)/CHAR(n) alpha n (a memo above 255), INTEGER (and the other
// integer names) long, DOUBLE/REAL/FLOAT/NUMERIC/DECIMAL number,
// DATETIME/TIMESTAMP timestamp, DATE date, TIME time, BLOB binary blob, TEXT
// memo. Throws WriteError naming the table and the column for any other type.
FieldSpec fieldForColumn(const QString& table, const QString& column, const QString& declaredType);

}  // namespace zelvar::store::paradox::create

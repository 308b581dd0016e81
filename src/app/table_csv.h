#pragma once

#include <QIODevice>
#include <QString>
#include <QVariant>

#include "store/paradox/table.h"

namespace zelvar::app {

// One value as a CSV field: NULL empty; dates yyyy-MM-dd, times hh:mm:ss and
// timestamps yyyy-MM-ddThh:mm:ss (with .zzz when the milliseconds are not
// zero); numbers in the C locale, doubles in the fewest digits that read back
// the same; logicals true/false; binary values 0x and their bytes in hex.
// Quoted as RFC 4180 asks when it holds a comma, a quote or a line end.
QString csvField(const QVariant& value);

// Writes the table as CSV in UTF-8: a line of field names, then a line per
// record in the order of the block chain, lines ended by "\n". Writes as it
// reads; on an error (store::DbError, thrown) what was written stays written.
void writeTableCsv(store::paradox::Table& table, QIODevice& out);

// zelvar --table FILE: the table on standard output, 0; an error on standard
// error (the file named), 1.
int printTableCsv(const QString& path);

}  // namespace zelvar::app

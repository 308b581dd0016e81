#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "store/paradox/create/table_writer.h"

namespace zelvar::store::paradox::create {

// Writes every table of an open SQLite database (or the named ones) as
// folder/<Table>.DB, the fields made from the declared column types (see
// fieldForColumn). A table with a primary key (of one column or more) becomes
// a keyed table on it, its key columns moved to the front as the format
// wants (a key of one INTEGER column, which SQLite numbers itself, an
// autoincrement field), sorted in the "ascii" order when a key is a text; the others are
// unkeyed in their rows' order. `options` gives the level, code page, block
// size and the sort order of unkeyed tables. A value a field cannot hold is
// an error naming the table, the row and the field; tables written before it
// stay written. Throws WriteError.
void copyTables(QSqlDatabase source, const QString& folder, const QStringList& tables = {},
                const WriteOptions& options = {});

}  // namespace zelvar::store::paradox::create

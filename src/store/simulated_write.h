#pragma once

#include <QString>
#include <optional>

namespace zelvar::store {

// Whether a statement changes data or schema (INSERT, UPDATE, DELETE,
// REPLACE, MERGE, CREATE, ALTER, DROP, TRUNCATE, LOAD), as its first word
// says. A locking read (SELECT ... FOR UPDATE) does not.
bool writesData(const QString& sql);

// The read that counts the rows a write would touch, for a connection that
// only simulates its writes: an UPDATE's or a DELETE's rows by its
// condition, an INSERT ... SELECT's by its selection. firstMarker: the
// write's first marker that the count keeps (those before it belong to the
// SET list). None for other writes.
struct RowCount {
    QString sql;
    int firstMarker = 0;
};
std::optional<RowCount> rowCountOf(const QString& sql);

// The rows an INSERT ... VALUES carries: its parenthesized value lists.
// 0 for any other statement.
int valueRowsOf(const QString& sql);

}  // namespace zelvar::store

#pragma once

#include <QString>
#include <optional>

#include "store/query.h"
#include "store/table.h"

namespace zelvar::store {

// A query over one table whose current row can be changed and posted back,
// as a step edits a row it has just read. The row is found again by the
// table's primary key, or by every value read when the table has none.
class LiveQuery {
public:
    LiveQuery(Connection& connection, const QString& table, const QString& sql);

    LiveQuery& bind(const QString& name, const QVariant& value) {
        query_.bind(name, value);
        return *this;
    }
    // Runs the query and moves to its first row; false when it has none.
    bool open();
    bool next();
    // The current row; empty before the first row and after the last.
    const Record& current() const { return current_; }
    bool hasRow() const { return !current_.isEmpty(); }

    // Writes the changes into the current row. Throws DbError(Data) when there
    // is no current row; returns the rows the engine changed.
    int post(const Assignments& changes);
    // Inserts a new row into the table (only the assigned columns).
    void insert(const Assignments& values) { table_.insert(values); }

    Table& table() { return table_; }

private:
    Assignments identity() const;

    Query query_;
    Table table_;
    Record current_;
};

}  // namespace zelvar::store

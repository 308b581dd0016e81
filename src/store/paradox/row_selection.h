#pragma once

#include <sqlite3.h>

#include <QList>

#include "store/paradox/read_plan.h"
#include "store/paradox/row_source.h"
#include "store/paradox/snapshot.h"

namespace zelvar::store::paradox {

// The rows of a snapshot one filter of a run reads: the table in file order,
// or a list of rows (a lookup's matches, or every row in an order) from
// position `from` up to `to`.
struct RowSelection {
    bool listed = false;
    QList<qsizetype> rows;
    qsizetype from = 0;
    qsizetype to = 0;
};

RowSelection allRows(const RowSource& table);

// The rows whose field equals the value, as SQL compares them; every row
// when SQL would first convert one of them (SQL checks each row itself).
RowSelection lookupRows(RowSource& table, const ReadPlan& plan, const QList<Field>& fields,
                        sqlite3_value* value);

// The rows in the plan's order, without those outside the bounds (the
// arguments) of its first field when SQL compares its values with the bounds
// as they stand; NULLs sort first, so a lower bound leaves them out as SQL
// does. A range over most of a large table, in a plan whose order SQL does
// not take, is the table in file order: a sample of its rows tells.
RowSelection orderedRows(RowSource& table, const ReadPlan& plan, const QList<Field>& fields, int argc,
                         sqlite3_value** argv);

}  // namespace zelvar::store::paradox

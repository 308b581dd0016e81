#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QList>
#include <vector>

#include "store/paradox/field.h"

namespace zelvar::store::paradox {

// How one run of a statement reads a Paradox table: what the planner of the
// SQLite module chose, carried from xBestIndex to xFilter.
//
//  Scan     every row, in table order;
//  Lookup   the rows whose field equals a value (an index of the field's
//           values, built once per read of the file);
//  Ordered  the rows in the order of some fields' values (a sorted index,
//           built once per read), the first field's bounds, if any, found by
//           binary search: ORDER BY and GROUP BY need no sort of their own,
//           ranges (Data >= :Data) read only their rows.
//
// SQL checks every condition again on the rows a plan gives, so a plan only
// has to give every row that can match.
struct ReadPlan {
    enum class Kind { Scan = 0, Lookup = 1, Ordered = 2 };
    Kind kind = Kind::Scan;
    std::vector<int> columns;
    int lowOp = 0;         // on columns[0]: SQLITE_INDEX_CONSTRAINT_EQ, _GT or _GE; 0: none
    int highOp = 0;        // SQLITE_INDEX_CONSTRAINT_LT or _LE; 0: none
    bool inOrder = false;  // Ordered: SQL takes the rows as ordered (else the order serves the bounds only)

    // idxNum and idxStr of the plan, and back.
    int number() const { return static_cast<int>(kind); }
    QByteArray text() const;
    static ReadPlan from(int number, const char* text);
};

// Chooses the cheapest plan for what info offers, fills info's constraint
// usage, costs and order flag, and returns the plan. keyFields: the table's
// primary key fields (a lookup on the first one alone finds one row).
ReadPlan choosePlan(const QList<Field>& fields, int keyFields, qint64 rows, sqlite3_index_info* info);

}  // namespace zelvar::store::paradox

#include "store/paradox/row_selection.h"

#include <algorithm>
#include <optional>

namespace zelvar::store::paradox {

namespace {

RowSelection noRows() {
    return {true, {}, 0, 0};
}

// A value SQL compares with a column of the comparison's kind, as the
// column holds such values; nothing when SQL would first convert one of them
// (the rows must then be looked for in the whole table).
std::optional<SqlValue> comparableArgument(Comparison comparison, sqlite3_value* argument) {
    const int type = sqlite3_value_type(argument);
    if (comparison == Comparison::Numeric && type == SQLITE_INTEGER)
        return SqlValue{SqlValue::Kind::Integer, sqlite3_value_int64(argument), 0, {}};
    if (comparison == Comparison::Numeric && type == SQLITE_FLOAT)
        return SqlValue{SqlValue::Kind::Real, 0, sqlite3_value_double(argument), {}};
    if (comparison == Comparison::Text && type == SQLITE_TEXT)
        return SqlValue{SqlValue::Kind::Text, 0, 0,
                        QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(argument)),
                                   sqlite3_value_bytes(argument))};
    return std::nullopt;
}

// The first position of order whose first field's value is not below the
// bound (after: not at or below it).
qsizetype boundPosition(RowSource& table, const QList<qsizetype>& order, int column, const SqlValue& bound,
                        bool after) {
    qsizetype low = 0;
    qsizetype high = order.size();
    SqlValue probe;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        table.value(order.at(middle), column, probe);
        const int byValue = compareSql(probe, bound);
        if (byValue < 0 || (after && byValue == 0))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The bounds a run gives an ordered read of the first field: none that SQL
// would compare after a conversion; a NULL one, which no value meets.
struct Bounds {
    std::optional<SqlValue> low;
    std::optional<SqlValue> high;
    bool none() const {
        return (low && low->kind == SqlValue::Kind::Null) || (high && high->kind == SqlValue::Kind::Null);
    }
};

Bounds boundsOf(const ReadPlan& plan, Comparison comparison, int argc, sqlite3_value** argv) {
    int next = 0;
    const auto bound = [&]() -> std::optional<SqlValue> {
        if (next >= argc)
            return std::nullopt;
        sqlite3_value* value = argv[next++];
        if (sqlite3_value_type(value) == SQLITE_NULL)
            return SqlValue{};  // compared with NULL, nothing holds
        return comparableArgument(comparison, value);
    };
    Bounds bounds;
    if (plan.lowOp != 0)
        bounds.low = bound();
    if (plan.highOp != 0)
        bounds.high = bound();
    return bounds;
}

bool within(const SqlValue& value, const ReadPlan& plan, const Bounds& bounds) {
    if (value.kind == SqlValue::Kind::Null)
        return false;
    if (bounds.low) {
        const int byLow = compareSql(value, *bounds.low);
        if (byLow < 0 || (byLow == 0 && plan.lowOp == SQLITE_INDEX_CONSTRAINT_GT) ||
            (byLow > 0 && plan.lowOp == SQLITE_INDEX_CONSTRAINT_EQ))
            return false;
    }
    if (bounds.high) {
        const int byHigh = compareSql(value, *bounds.high);
        if (byHigh > 0 || (byHigh == 0 && plan.highOp == SQLITE_INDEX_CONSTRAINT_LT))
            return false;
    }
    return true;
}

// Whether most rows fall within the bounds, by a sample of rows spread over
// the table: then a read in file order (SQL checks the bounds itself) beats
// one in the order of the field, whose rows lie all over memory.
bool mostRowsWithin(RowSource& table, const ReadPlan& plan, const Bounds& bounds) {
    constexpr qsizetype kSample = 256;
    const qsizetype rows = table.rows();
    if (rows < 4 * kSample)
        return false;
    qsizetype inside = 0;
    SqlValue probe;
    for (qsizetype i = 0; i < kSample; ++i) {
        table.value(i * rows / kSample, plan.columns.front(), probe);
        inside += within(probe, plan, bounds) ? 1 : 0;
    }
    return inside * 2 > kSample;
}

}  // namespace

RowSelection orderedRows(RowSource& table, const ReadPlan& plan, const QList<Field>& fields, int argc,
                         sqlite3_value** argv) {
    const int column = plan.columns.front();
    const Bounds bounds = boundsOf(plan, comparisonOf(fields.at(column).type), argc, argv);
    if (bounds.none())
        return noRows();
    if (!plan.inOrder && mostRowsWithin(table, plan, bounds))
        return allRows(table);
    QList<qsizetype> order = table.sortedBy(plan.columns);
    qsizetype from = 0;
    qsizetype to = order.size();
    if (bounds.low) {
        from = boundPosition(table, order, column, *bounds.low, plan.lowOp == SQLITE_INDEX_CONSTRAINT_GT);
        if (plan.lowOp == SQLITE_INDEX_CONSTRAINT_EQ)
            to = boundPosition(table, order, column, *bounds.low, true);
    }
    if (bounds.high)
        to = std::min(
            to, boundPosition(table, order, column, *bounds.high, plan.highOp == SQLITE_INDEX_CONSTRAINT_LE));
    return {true, std::move(order), from, std::max(from, to)};
}

RowSelection allRows(const RowSource& table) {
    return {false, {}, 0, table.rows()};
}

RowSelection lookupRows(RowSource& table, const ReadPlan& plan, const QList<Field>& fields,
                        sqlite3_value* value) {
    const int column = plan.columns.front();
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return noRows();  // nothing equals NULL
    const std::optional<SqlValue> argument = comparableArgument(comparisonOf(fields.at(column).type), value);
    if (!argument)
        return allRows(table);
    QList<qsizetype> matches = table.rowsWith(column, lookupKey(*argument));
    const qsizetype count = matches.size();
    return {true, std::move(matches), 0, count};
}

}  // namespace zelvar::store::paradox

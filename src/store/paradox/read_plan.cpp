#include "store/paradox/read_plan.h"

#include <QList>
#include <cmath>

#include "store/paradox/sql_value.h"

namespace zelvar::store::paradox {

namespace {

// A field whose values are few (a 'T'/'F' flag, a logical): an equality on it
// picks a large share of the rows, which a lookup does not pay for.
bool fewValues(const Field& field) {
    return field.type == FieldType::Logical || (field.type == FieldType::Alpha && field.size <= 2);
}

// Whether the module can compare the constraint's column as SQL does: a
// column of numbers, or of texts compared byte by byte.
bool comparable(const QList<Field>& fields, sqlite3_index_info* info, int i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.iColumn < 0 || c.iColumn >= fields.size())
        return false;
    switch (comparisonOf(fields.at(c.iColumn).type)) {
        case Comparison::Numeric:
            return true;
        case Comparison::Text:
            return qstricmp(sqlite3_vtab_collation(info, i), "BINARY") == 0;
        default:
            return false;
    }
}

bool isLowerBound(int op) {
    return op == SQLITE_INDEX_CONSTRAINT_EQ || op == SQLITE_INDEX_CONSTRAINT_GT ||
           op == SQLITE_INDEX_CONSTRAINT_GE;
}

bool isUpperBound(int op) {
    return op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE;
}

bool isRange(int op) {
    return isUpperBound(op) || op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE;
}

struct Candidate {
    ReadPlan plan;
    double cost = 0;
    double rows = 0;
    bool ordered = false;   // gives the rows in the ORDER BY's order
    bool unique = false;    // finds one row at most: an equality on a table's only key field
    std::vector<int> used;  // the constraints handed to the plan, in argument order
};

Candidate lookupCandidate(const QList<Field>& fields, int keyFields, qint64 rows, sqlite3_index_info* info) {
    Candidate best;
    best.cost = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.op != SQLITE_INDEX_CONSTRAINT_EQ || !comparable(fields, info, i) ||
            fewValues(fields.at(c.iColumn)))
            continue;
        const bool unique = c.iColumn == 0 && keyFields == 1;
        Candidate candidate;
        candidate.plan.kind = ReadPlan::Kind::Lookup;
        candidate.plan.columns = {c.iColumn};
        candidate.unique = unique;
        candidate.rows = unique ? 1.0 : std::max(1.0, rows / 10.0);
        // A list (IN) runs the lookup once per value, and SQL cannot tell how
        // many values there are: unless each finds one row, it is counted as
        // a whole read.
        candidate.cost = !unique && sqlite3_vtab_in(info, i, -1) ? static_cast<double>(rows) : candidate.rows;
        candidate.used = {i};
        if (best.cost < 0 || candidate.cost < best.cost || (unique && candidate.cost <= best.cost))
            best = candidate;
    }
    return best;
}

// The fields of an ORDER BY (or GROUP BY) the module can give rows in, all
// ascending; none otherwise.
std::vector<int> orderColumns(const QList<Field>& fields, sqlite3_index_info* info) {
    std::vector<int> columns;
    for (int i = 0; i < info->nOrderBy; ++i) {
        const auto& term = info->aOrderBy[i];
        if (term.desc || term.iColumn < 0 || term.iColumn >= fields.size() ||
            comparisonOf(fields.at(term.iColumn).type) == Comparison::None)
            return {};
        columns.push_back(term.iColumn);
    }
    return columns;
}

// An ordered read: on the ORDER BY's fields when it has them, else on a
// field with a range; bounds on the first field narrow it.
Candidate orderedCandidate(const QList<Field>& fields, qint64 rows, sqlite3_index_info* info) {
    Candidate candidate;
    candidate.cost = -1;
    std::vector<int> columns = orderColumns(fields, info);
    candidate.ordered = !columns.empty();
    if (columns.empty()) {
        for (int i = 0; i < info->nConstraint && columns.empty(); ++i)
            if (isRange(info->aConstraint[i].op) && comparable(fields, info, i))
                columns = {info->aConstraint[i].iColumn};
        if (columns.empty())
            return candidate;
    }
    int low = -1;
    int high = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        // A list (IN) would run the read once per value, each in order but
        // not all of them together: the order is read whole instead.
        if (c.iColumn != columns.front() || !comparable(fields, info, i) || sqlite3_vtab_in(info, i, -1))
            continue;
        if (isLowerBound(c.op) && (low < 0 || c.op == SQLITE_INDEX_CONSTRAINT_EQ))
            low = i;
        else if (isUpperBound(c.op) && high < 0)
            high = i;
    }
    candidate.plan.kind = ReadPlan::Kind::Ordered;
    candidate.plan.columns = columns;
    candidate.plan.inOrder = candidate.ordered;
    double share = 1.0;
    if (low >= 0) {
        candidate.plan.lowOp = info->aConstraint[low].op;
        candidate.used.push_back(low);
        share = candidate.plan.lowOp == SQLITE_INDEX_CONSTRAINT_EQ ? 0.1 : 0.25;
    }
    if (high >= 0 && candidate.plan.lowOp != SQLITE_INDEX_CONSTRAINT_EQ) {
        candidate.plan.highOp = info->aConstraint[high].op;
        candidate.used.push_back(high);
        share = low >= 0 ? 0.1 : 0.25;
    }
    candidate.rows = std::max(1.0, rows * share);
    candidate.cost = candidate.rows + std::log2(static_cast<double>(rows) + 1);
    return candidate;
}

}  // namespace

QByteArray ReadPlan::text() const {
    QByteArrayList fields;
    for (const int column : columns)
        fields << QByteArray::number(column);
    return fields.join(',') + ';' + QByteArray::number(lowOp) + ';' + QByteArray::number(highOp) + ';' +
           (inOrder ? '1' : '0');
}

ReadPlan ReadPlan::from(int number, const char* text) {
    ReadPlan plan;
    plan.kind = static_cast<Kind>(number);
    if (plan.kind == Kind::Scan || !text)
        return plan;
    const QByteArrayList parts = QByteArray(text).split(';');
    for (const QByteArray& column : parts.value(0).split(','))
        if (!column.isEmpty())
            plan.columns.push_back(column.toInt());
    plan.lowOp = parts.value(1).toInt();
    plan.highOp = parts.value(2).toInt();
    plan.inOrder = parts.value(3) == "1";
    return plan;
}

ReadPlan choosePlan(const QList<Field>& fields, int keyFields, qint64 rows, sqlite3_index_info* info) {
    Candidate best;
    best.cost = static_cast<double>(rows);
    best.rows = static_cast<double>(rows);
    // SQL sorts what a plan does not give in order: a cost the ordered read saves.
    const double sort = info->nOrderBy > 0 ? rows * std::log2(static_cast<double>(rows) + 2) / 10.0 : 0;
    best.cost += sort;
    for (Candidate candidate :
         {lookupCandidate(fields, keyFields, rows, info), orderedCandidate(fields, rows, info)}) {
        if (candidate.cost < 0)
            continue;
        if (!candidate.ordered)
            candidate.cost += info->nOrderBy > 0 ? candidate.rows * std::log2(candidate.rows + 2) / 10.0 : 0;
        if (candidate.cost < best.cost)
            best = candidate;
    }
    for (size_t i = 0; i < best.used.size(); ++i)
        info->aConstraintUsage[best.used[i]].argvIndex = static_cast<int>(i) + 1;
    info->idxNum = best.plan.number();
    if (best.plan.kind != ReadPlan::Kind::Scan) {
        info->idxStr = sqlite3_mprintf("%s", best.plan.text().constData());
        info->needToFreeIdxStr = 1;
    }
    info->orderByConsumed = best.ordered ? 1 : 0;
    info->estimatedRows = static_cast<sqlite3_int64>(best.rows);
    info->estimatedCost = best.cost;
    // Only a row the key makes the only one: SQL ends an UPDATE or a DELETE
    // of a unique scan at its first row.
    if (best.unique)
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    return best.plan;
}

}  // namespace zelvar::store::paradox

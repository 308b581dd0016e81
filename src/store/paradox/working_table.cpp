/*
 * Lays a transaction's inserts, updates and deletes over a shared table snapshot, so reads see
 * them before anything is committed. Row reads go through present, overlaid and overlay: a row the
 * transaction gave values to is answered from updated_ or inserted_, and any other row from the
 * snapshot. Lookups and sorts take the snapshot's answers, drop its deleted and updated rows, and
 * add the overlaid rows judged on their new values. insert and update check the key before
 * storing, so a refused row changes nothing; changes() hands the writer inserts in insert order,
 * and updates and deletes sorted by row.
 */
#include "store/paradox/working_table.h"

#include <QStringList>
#include <algorithm>

#include "store/error.h"
#include "store/paradox/field_encoding.h"

namespace zelvar::store::paradox {

WorkingTable::WorkingTable(std::shared_ptr<TableSnapshot> base, int keyFields)
    : base_(std::move(base)), keyFields_(keyFields) {}

// A snapshot row is present unless deleted; an inserted row is present unless removed later, which
// leaves its slot empty.
bool WorkingTable::present(qsizetype row) const {
    if (row < base_->rows())
        return !deleted_.contains(row);
    return row < rows() && inserted_.at(row - base_->rows()).has_value();
}

// Rows past the snapshot are always overlaid, even once removed; value() then answers null for
// them.
bool WorkingTable::overlaid(qsizetype row) const {
    return row >= base_->rows() || (updated_.contains(row) && !deleted_.contains(row));
}

// Callers check overlaid() and present() first: this does not check that the inserted slot holds
// values or that the updated row exists.
const QList<SqlValue>& WorkingTable::overlay(qsizetype row) const {
    if (row >= base_->rows())
        return *inserted_.at(row - base_->rows());
    return *updated_.find(row);
}

// Updated rows come in hash order, then the inserted ones; callers sort the list they need.
QList<qsizetype> WorkingTable::overlaidRows() const {
    QList<qsizetype> rows;
    for (auto it = updated_.constBegin(); it != updated_.constEnd(); ++it)
        if (present(it.key()))
            rows.append(it.key());
    for (qsizetype i = 0; i < inserted_.size(); ++i)
        if (inserted_.at(i))
            rows.append(base_->rows() + i);
    return rows;
}

void WorkingTable::value(qsizetype row, int column, SqlValue& out) {
    if (!overlaid(row))
        base_->value(row, column, out);
    else if (present(row))
        out = overlay(row).at(column);
    else
        out = SqlValue{};
}

QList<qsizetype> WorkingTable::rowsWith(int column, const QByteArray& key) {
    QList<qsizetype> found;
    // Updated snapshot rows are dropped here, as their stored values no longer hold.
    for (qsizetype row : base_->rowsWith(column, key))
        if (present(row) && !updated_.contains(row))
            found.append(row);
    // Overlaid rows are judged on their new values; an empty key matches none of them.
    for (qsizetype row : overlaidRows())
        if (!key.isEmpty() && lookupKey(overlay(row).at(column)) == key)
            found.append(row);
    std::sort(found.begin(), found.end());
    return found;
}

QList<qsizetype> WorkingTable::sortedBy(const std::vector<int>& columns) {
    SqlValue left;
    SqlValue right;
    // Orders by the columns in turn, then by row number, so no two rows tie; it reads through
    // value() into the shared left and right.
    const auto before = [&](qsizetype a, qsizetype b) {
        for (int column : columns) {
            value(a, column, left);
            value(b, column, right);
            if (const int order = compareSql(left, right); order != 0)
                return order < 0;
        }
        return a < b;
    };
    QList<qsizetype> kept;
    for (qsizetype row : base_->sortedBy(columns))
        if (present(row) && !updated_.contains(row))
            kept.append(row);
    QList<qsizetype> laid = overlaidRows();
    std::sort(laid.begin(), laid.end(), before);
    QList<qsizetype> order(kept.size() + laid.size());
    // std::merge gives a sorted whole only when the snapshot's order agrees with before.
    std::merge(kept.begin(), kept.end(), laid.begin(), laid.end(), order.begin(), before);
    return order;
}

// A key with a blank field (an autoincrement the writer numbers, say) is
// left to the writer's check at commit.
void WorkingTable::requireFreeKey(const QList<SqlValue>& values, qsizetype except) {
    if (keyFields_ == 0)
        return;
    for (int i = 0; i < keyFields_; ++i)
        if (values.at(i).kind == SqlValue::Kind::Null)
            return;
    SqlValue stored;
    // Candidates share the first key field's lookup key, and the other key fields are compared one
    // by one. Starting same at row != except skips the row being updated, so an update may keep
    // its own key.
    for (const qsizetype row : rowsWith(0, lookupKey(values.at(0)))) {
        bool same = row != except;
        for (int i = 1; i < keyFields_ && same; ++i) {
            value(row, i, stored);
            same = compareSql(stored, values.at(i)) == 0;
        }
        if (!same)
            continue;
        QStringList parts;
        for (int i = 0; i < keyFields_; ++i)
            parts << QStringLiteral("%1 = %2").arg(base_->fields().at(i).name, describeValue(values.at(i)));
        throw DbError(
            ErrorKind::Statement,
            QStringLiteral("já existe um registro com a chave %1").arg(parts.join(QStringLiteral(", "))));
    }
}

qsizetype WorkingTable::insert(QList<SqlValue> values) {
    // The check runs before appending, so a refused insert leaves the table unchanged. With 10
    // snapshot rows and none inserted, the new row is 10.
    requireFreeKey(values, -1);
    inserted_.append(std::move(values));
    return rows() - 1;
}

void WorkingTable::update(qsizetype row, QList<SqlValue> values) {
    requireFreeKey(values, row);
    // An inserted row's values are replaced in place; a snapshot row's values replace any earlier
    // update.
    if (row >= base_->rows())
        inserted_[row - base_->rows()] = std::move(values);
    else
        updated_.insert(row, std::move(values));
}

void WorkingTable::remove(qsizetype row) {
    if (row >= base_->rows()) {
        // The slot stays, emptied, so later inserted rows keep their numbers.
        inserted_[row - base_->rows()].reset();
        return;
    }
    // Dropping the update keeps updates and deletes disjoint in changes().
    updated_.remove(row);
    deleted_.insert(row);
}

bool WorkingTable::changed() const {
    // Inserted rows that were removed again count as no change.
    return !updated_.isEmpty() || !deleted_.isEmpty() ||
           std::any_of(inserted_.begin(), inserted_.end(), [](const auto& row) { return row.has_value(); });
}

TableChanges WorkingTable::changes() const {
    TableChanges changes;
    changes.basedOn = base_->signature();
    // Only inserts still present are passed, in insert order, without their row numbers.
    for (const auto& row : inserted_)
        if (row)
            changes.inserts.append(*row);
    QList<qsizetype> updatedRows = updated_.keys();
    std::sort(updatedRows.begin(), updatedRows.end());
    for (qsizetype row : updatedRows)
        changes.updates.append({row, updated_.value(row)});
    changes.deletes = deleted_.values();
    std::sort(changes.deletes.begin(), changes.deletes.end());
    return changes;
}

}  // namespace zelvar::store::paradox

#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <memory>
#include <optional>

#include "store/paradox/row_source.h"
#include "store/paradox/snapshot.h"
#include "store/paradox/write_plan.h"

namespace zelvar::store::paradox {

// A table as a transaction that writes it sees it: the snapshot it began
// from, with the rows the transaction inserted, changed and deleted laid
// over it. Nothing reaches the files until the transaction commits (see
// changes()). Row numbers: the snapshot's rows keep theirs; inserted rows
// follow them.
//
// A keyed table refuses, at the statement, a row whose key another row
// holds, as an engine refuses it: the statement fails and the transaction
// goes on. (The table's writer checks again at commit, on the stored bytes.)
class WorkingTable final : public RowSource {
public:
    // keyFields: the leading fields that form the table's key; 0 unkeyed.
    WorkingTable(std::shared_ptr<TableSnapshot> base, int keyFields);

    const TableSnapshot& base() const { return *base_; }

    qsizetype rows() const override { return base_->rows() + inserted_.size(); }
    bool present(qsizetype row) const override;
    void value(qsizetype row, int column, SqlValue& out) override;
    QList<qsizetype> rowsWith(int column, const QByteArray& key) override;
    QList<qsizetype> sortedBy(const std::vector<int>& columns) override;

    // The new row's number. Throws DbError for a key another row holds.
    qsizetype insert(QList<SqlValue> values);
    // Throws DbError for a key another row holds.
    void update(qsizetype row, QList<SqlValue> values);
    void remove(qsizetype row);

    bool changed() const;
    // What the transaction did to the snapshot's rows, for the table's writer.
    TableChanges changes() const;

private:
    bool overlaid(qsizetype row) const;
    const QList<SqlValue>& overlay(qsizetype row) const;
    // The present rows whose values the transaction gave (updated or inserted).
    QList<qsizetype> overlaidRows() const;
    void requireFreeKey(const QList<SqlValue>& values, qsizetype except);

    std::shared_ptr<TableSnapshot> base_;
    int keyFields_ = 0;
    QHash<qsizetype, QList<SqlValue>> updated_;       // the snapshot's rows, by number
    QSet<qsizetype> deleted_;                         // the snapshot's rows
    QList<std::optional<QList<SqlValue>>> inserted_;  // empty: inserted, then deleted
};

}  // namespace zelvar::store::paradox

#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "store/catalogue.h"
#include "store/connection.h"
#include "store/query.h"

namespace zelvar::sales {

// One column of a batch insert: its value bound per row, or a constant text
// written into the statement as it stands (as 'T', 0 or NULL).
struct BatchColumn {
    QString name;
    QString constant;  // empty: bound per row
};

// Rows for one table, kept in memory and written together by multi-row INSERT
// statements ("INSERT INTO T(a, b) VALUES(...), (...)"), tens of rows a
// statement, each statement prepared once and reused. Texts are cut to their
// columns' widths in characters; values are always bound. Rows keep the order
// in which they were added.
class RowBatch {
public:
    // Reads the table's columns. Throws store::DbError.
    RowBatch(store::Connection& connection, const QString& table, QList<BatchColumn> columns);

    // Adds a row: one value per bound column, in the columns' order.
    void add(QList<QVariant> values);
    qsizetype size() const { return rows_.size(); }
    // Writes the rows added since the last flush, then forgets them. Throws
    // store::DbError; what was written stays as the caller's transaction
    // decides.
    void flush();
    // Forgets the rows added since the last flush.
    void clear() { rows_.clear(); }

private:
    store::Query& statement(int rows);
    QVariant fitted(int boundColumn, const QVariant& value) const;
    const QString& markerName(int marker);

    store::Connection& connection_;
    QString table_;
    QList<BatchColumn> columns_;
    QList<int> widths_;  // per bound column; 0 when not a text of declared width
    int bound_ = 0;
    QList<QList<QVariant>> rows_;
    QHash<int, std::shared_ptr<store::Query>> statements_;
    QStringList markerNames_;
};

}  // namespace zelvar::sales

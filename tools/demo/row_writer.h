#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "store/connection.h"
#include "store/query.h"

namespace zelvar::demo {

// Writes rows into one table with multi-row INSERT statements whose values
// are all bound, many rows per round trip. Texts are cut to their column's
// width in characters, as the store's Table cuts them. At most one batch of
// rows is held in memory. The caller owns the transaction around the writes.
class RowWriter {
public:
    // Throws store::DbError when the table or a column does not exist.
    RowWriter(store::Connection& connection, const QString& table, const QStringList& columns);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Queues one row, one value per column in the constructor's order (a null
    // QVariant writes NULL); writes the batch when it is full. Throws
    // store::DbError when the engine refuses the batch.
    void add(const QVariantList& values);
    // Writes the queued rows. Rows still queued when the writer is destroyed
    // are dropped, so call it before committing.
    void flush();
    qint64 rowsWritten() const { return written_; }

private:
    QString insertText(int rows) const;
    store::Query& statementFor(int rows);

    store::Connection* connection_;
    QString table_;
    QStringList columns_;
    QList<int> widths_;  // per column; 0: not a sized text
    int batchRows_;
    QVariantList pending_;  // rows flattened, column by column
    QStringList names_;     // parameter names of a full batch
    std::unique_ptr<store::Query> full_;
    std::unique_ptr<store::Query> partial_;
    qint64 written_ = 0;
};

}  // namespace zelvar::demo

namespace zelvar::demo {

// Writes rows 0 to count-1, row i given by rowAt(i), committing a transaction
// every few tens of thousands of rows so that the engine's undo stays small.
// Throws store::DbError; the chunks committed before stay.
void writeInChunks(store::Connection& connection, RowWriter& writer, int count,
                   const std::function<QVariantList(int)>& rowAt);

}  // namespace zelvar::demo

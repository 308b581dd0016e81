#pragma once

#include <QStringList>
#include <QVariantList>
#include <memory>

#include "store/query.h"
#include "store/table.h"

namespace zelvar::exporting {

// Inserts rows into one table with multi-row INSERT statements, many rows per
// round trip, every value bound and every text cut to its column's width as
// the table would store it. Holds at most one statement's rows; the caller
// owns the transaction around the writes.
class BatchInsert {
public:
    // The columns every row assigns, in order. Throws store::DbError(Data)
    // for a column the table lacks.
    BatchInsert(store::Table& table, const QStringList& columns);
    ~BatchInsert();
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    // Queues one row, one value per column; sends the statement when it is
    // full. Throws store::DbError when the engine refuses it.
    void add(const QVariantList& values);
    // Sends the queued rows. Rows still queued when the object goes are
    // dropped: flush before committing.
    void flush();

private:
    QString statementText(int rows) const;
    store::Query& statementFor(int rows);

    store::Table& table_;
    QStringList columns_;
    int rowsPerStatement_;
    QVariantList pending_;  // queued rows, flattened
    QStringList names_;     // parameter names of a full statement
    std::unique_ptr<store::Query> full_;
    std::unique_ptr<store::Query> partial_;
};

}  // namespace zelvar::exporting

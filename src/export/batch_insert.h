#pragma once

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <utility>

#include "export/positional_statement.h"
#include "store/bulk_load.h"
#include "store/catalogue.h"

namespace zelvar::exporting {

// Inserts rows into one table with multi-row INSERT statements, many rows per
// round trip, every value bound and every text cut to its column's width in
// characters, as the table would store it. Holds at most one statement's
// rows; the caller owns the transaction around the writes.
//
// Once more rows come than one statement holds, and the engine has a bulk
// loader the connection may use, the rows gather in a file instead and go to
// the server in one load at flush (see store::BulkLoad).
class BatchInsert {
public:
    // A column that takes the same constant in every row, written in the
    // statement as an SQL literal ("'T'"): the program's own constants only,
    // never data.
    using Constant = store::BulkLoad::Constant;

    // Writes into tableName (as the connection names it: "Produto", or
    // "mini.Produto" for the counter reached from the point of sale), whose
    // columns the catalogue entry table declares. columns: those each row
    // gives a value for, in order. Throws store::DbError(Data) for a column
    // the table lacks.
    BatchInsert(store::Connection& connection, const store::TableInfo& table, const QString& tableName,
                const QStringList& columns, const QList<Constant>& constants = {});
    ~BatchInsert();
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    // Queues one row, one value per column; sends the statement when it is
    // full. Throws store::DbError when the engine refuses it.
    void add(QVariantList values);
    // Sends the queued rows. Rows still queued when the object goes are
    // dropped: flush before committing.
    void flush();

private:
    QString statementText(int rows) const;
    PositionalStatement& statementFor(int rows);
    bool switchedToBulkLoad();

    store::Connection& connection_;
    QString tableName_;
    QStringList columns_;
    QList<int> widths_;      // per column: characters, 0 when not a sized text
    QList<Constant> constants_;  // column names as the table spells them
    int rowsPerStatement_;
    QVariantList pending_;  // queued rows, flattened
    std::unique_ptr<PositionalStatement> full_;
    std::unique_ptr<PositionalStatement> partial_;
    int partialRows_ = 0;
    std::unique_ptr<store::BulkLoad> bulk_;
};

}  // namespace zelvar::exporting

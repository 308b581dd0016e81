#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <memory>

#include "store/bulk_load.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/positional_statement.h"

namespace zelvar::store {

// One column of a batch insert: a value bound per row, or a constant written
// into the statement as the program's own SQL literal ("'T'", "0", "NULL"),
// never data.
struct BatchColumn {
    QString name;
    QString constant;  // empty: bound per row
};

// Columns bound per row, by their names.
QList<BatchColumn> boundColumns(std::initializer_list<const char*> names);

// Inserts rows into one table with multi-row INSERT statements ("INSERT INTO
// T(a, b) VALUES(?, 'T'), (?, 'T')"), many rows per round trip, every value
// bound and every text cut to its column's width in characters, as the table
// would store it. Columns stand in the statement in the order given, each
// constant in its place; rows are written in the order they were added. An
// explicit 0 in a key the engine numbers is kept as 0. The caller owns the
// transaction around the writes.
class BatchInsert {
public:
    enum class Sending {
        // Every row waits in memory for flush(), so that the rows follow the
        // caller's other statements of the same transaction; clear() forgets
        // them (after a rollback).
        AtFlush,
        // As AtFlush, but at flush the rows go to the server in one bulk load
        // when the engine has a bulk loader the connection may use (see
        // BulkLoad), inside the caller's transaction; else as AtFlush. For
        // batches of hundreds of rows whose values cost more to bind than
        // to load.
        LoadedAtFlush,
        // A statement goes as soon as it is full, so that at most one
        // statement's rows wait. Once more rows come than one statement holds
        // and the engine has a bulk loader the connection may use, the rows
        // gather in a file instead and go to the server in one load at flush
        // (see BulkLoad). For runs of thousands of rows.
        WhenFull,
    };

    // Writes into tableName (as the connection names it: "Produto", or
    // "mini.Produto" for the counter reached from the point of sale), whose
    // columns the catalogue entry table declares. Throws DbError(Data) for a
    // column the table lacks.
    BatchInsert(Connection& connection, const TableInfo& table, const QString& tableName,
                const QList<BatchColumn>& columns, Sending sending);
    // As above, for a table of the connection's own catalogue. Throws
    // DbError when the table cannot be read.
    BatchInsert(Connection& connection, const QString& table, const QList<BatchColumn>& columns,
                Sending sending);
    ~BatchInsert();
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    // Queues one row, one value per bound column in the columns' order.
    // Throws DbError(Data) for a wrong count of values; sending WhenFull,
    // DbError when the engine refuses a full statement.
    void add(QVariantList values);
    // Rows added and not yet sent (nor in a bulk load's file).
    qsizetype size() const { return pending_.size() / std::max<qsizetype>(1, bound_.size()); }
    // Sends every row added since the last flush or clear. Throws DbError;
    // what was written stays as the caller's transaction decides. Rows still
    // waiting when the object goes are dropped: flush before committing.
    void flush();
    // Forgets the rows not yet sent, those gathered for a bulk load too.
    void clear();

    // Writes the rows of the last flush again, into another table, from the
    // same bulk load's file: when expectedRows rows were added between the
    // last two flushes and all of them went in that one load (none by
    // statement), and the engine can read the file so. columns: the other
    // table's, as for the constructor; each must be one of this insert's
    // bound columns, and a text wider there than in target is cut to
    // target's width. Returns false, writing nothing, when that is not so.
    // Throws DbError when the engine refuses the load or changes a value.
    bool reloadInto(qsizetype expectedRows, const QString& tableName, const TableInfo& target,
                    const QList<BatchColumn>& columns);

private:
    QString statementText(int rows) const;
    PositionalStatement& statementFor(int rows);
    void sendWaiting();
    void sendWaitingRows();
    bool switchedToBulkLoad();
    bool loadsAtFlush();
    void holdZeroKey();

    Connection& connection_;
    QString tableName_;
    Sending sending_;
    QStringList names_;            // every column as the table spells it, in statement order
    QStringList literals_;         // per column: the constant, or "?" for a bound one
    QStringList bound_;            // the bound columns, in order
    QList<int> widths_;            // per bound column: characters, 0 when not a sized text
    qsizetype numberedKey_ = -1;   // the bound column the engine numbers, if any
    bool zeroKeyWaiting_ = false;  // a row not sent yet holds 0 in it
    bool statementsOnly_ = false;  // no bulk load until clear(): a row held 0 in that key
    QList<BulkLoad::Constant> constants_;
    int rowsPerStatement_;
    QVariantList pending_;  // rows not yet sent, flattened
    std::unique_ptr<PositionalStatement> full_;
    std::unique_ptr<PositionalStatement> partial_;
    int partialRows_ = 0;
    std::unique_ptr<BulkLoad> bulk_;
    qsizetype rowsSinceFlush_ = 0;  // rows added since the last flush
    qsizetype loadedWhole_ = 0;     // rows of the last flush, when one bulk load took them all
};

}  // namespace zelvar::store

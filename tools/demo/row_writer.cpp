/*
 * Buffers rows for one table and writes them as multi-row INSERTs with named parameters
 * r<row>c<column>. The constructor reads each column's width from the catalogue, sizes a batch
 * from the dialect's limits and prepares the parameter names of a full batch. add() cuts texts and
 * queues values flattened row by row, and flush() binds them by position onto those names and
 * executes. A full-batch statement is built once and reused; a shorter last batch gets its own.
 * writeInChunks wraps the writer's rows in transactions of a fixed size.
 */
#include "demo/row_writer.h"

#include <algorithm>

#include "store/error.h"
#include "store/text_width.h"
#include "store/transaction.h"

namespace zelvar::demo {

namespace {

// An upper bound on rows per statement, applied whatever the dialect allows.
constexpr int maxRowsPerStatement = 500;

}  // namespace

// A missing column throws before any batch is sized. For example, if the dialect allowed 999 bound
// values, 19 columns give 999 / 19 = 52 rows per batch, then clamped to between 1 and the smaller
// of 500 and the dialect's row limit. With no columns the divisor becomes 1.
RowWriter::RowWriter(store::Connection& connection, const QString& table, const QStringList& columns)
    : connection_(&connection), table_(table), columns_(columns) {
    const store::TableInfo& info = connection.table(table);
    for (const QString& name : columns) {
        const store::ColumnInfo* column = info.column(name);
        if (!column) {
            throw store::DbError(store::ErrorKind::Data,
                                 QStringLiteral("campo %1 não existe na tabela %2").arg(name, table));
        }
        widths_ << column->width;
    }
    const store::Dialect& dialect = connection.dialect();
    const int perColumn = dialect.maxBoundValues() / std::max<int>(1, static_cast<int>(columns.size()));
    batchRows_ = std::clamp(perColumn, 1, std::min(maxRowsPerStatement, dialect.maxRowsPerInsert()));
    // Names are laid out as row * columns + column. A short batch therefore uses a prefix of the
    // same list.
    for (int row = 0; row < batchRows_; ++row) {
        for (int column = 0; column < columns.size(); ++column)
            names_ << QStringLiteral("r%1c%2").arg(row).arg(column);
    }
    pending_.reserve(batchRows_ * columns.size());
}

RowWriter::~RowWriter() = default;

// For example, rows 2 and columns A, B on table T give "INSERT INTO T (A, B) VALUES (:r0c0,:r0c1),
// (:r1c0,:r1c1)".
QString RowWriter::insertText(int rows) const {
    QStringList tuples;
    for (int row = 0; row < rows; ++row) {
        QStringList markers;
        for (int column = 0; column < columns_.size(); ++column)
            markers << u':' + names_.at(row * columns_.size() + column);
        tuples << u'(' + markers.join(u',') + u')';
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(table_, columns_.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
}

// The full-batch query is prepared on first use and kept for every later full batch. A partial one
// replaces the previous partial each time.
store::Query& RowWriter::statementFor(int rows) {
    if (rows == batchRows_) {
        if (!full_)
            full_ = std::make_unique<store::Query>(*connection_, insertText(rows));
        return *full_;
    }
    // A short batch only comes last, so its statement is made afresh.
    partial_ = std::make_unique<store::Query>(*connection_, insertText(rows));
    return *partial_;
}

// A wrong count throws before anything is queued, so pending_ always holds whole rows. Null
// strings and columns of width 0 pass unchanged.
void RowWriter::add(const QVariantList& values) {
    if (values.size() != columns_.size()) {
        throw store::DbError(store::ErrorKind::Data, QStringLiteral("%1 valores para %2 campos de %3")
                                                         .arg(values.size())
                                                         .arg(columns_.size())
                                                         .arg(table_));
    }
    for (int column = 0; column < values.size(); ++column) {
        const QVariant& value = values.at(column);
        const int width = widths_.at(column);
        if (width > 0 && value.typeId() == QMetaType::QString && !value.isNull())
            pending_ << store::cutToWidth(value.toString(), width);
        else
            pending_ << value;
    }
    if (pending_.size() >= batchRows_ * columns_.size())
        flush();
}

// The i-th queued value binds to the i-th name because both are in row-major order. pending_ is
// cleared only after exec returns, so a failed statement leaves its rows queued.
void RowWriter::flush() {
    const int rows = static_cast<int>(pending_.size() / std::max<qsizetype>(1, columns_.size()));
    if (rows == 0)
        return;
    store::Query& query = statementFor(rows);
    for (int i = 0; i < pending_.size(); ++i)
        query.bind(names_.at(i), pending_.at(i));
    query.exec();
    written_ += rows;
    pending_.clear();
}

}  // namespace zelvar::demo

namespace zelvar::demo {

// For example, count 60000 gives transactions over rows 0–24999, 25000–49999 and 50000–59999. A
// count of zero or less opens none. flush() runs before each commit so the last partial batch
// lands inside that transaction.
void writeInChunks(store::Connection& connection, RowWriter& writer, int count,
                   const std::function<QVariantList(int)>& rowAt) {
    constexpr int rowsPerTransaction = 25000;
    for (int start = 0; start < count; start += rowsPerTransaction) {
        store::Transaction transaction(connection);
        const int end = std::min(count, start + rowsPerTransaction);
        for (int i = start; i < end; ++i)
            writer.add(rowAt(i));
        writer.flush();
        transaction.commit();
    }
}

}  // namespace zelvar::demo

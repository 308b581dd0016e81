/*
 * Collects rows for one table in memory and writes them with multi-row INSERT statements of at
 * most 50 rows each. The constructor checks every column against the table's catalogue and notes
 * the text width of each bound column. add() queues rows, and flush() cuts the queue into chunks,
 * takes the cached statement for each chunk's size, binds the values by marker name and runs it. A
 * flush of 120 rows runs the 50-row statement twice and a 20-row statement once.
 */
#include "sales/row_batch.h"

#include <QStringList>

#include "store/error.h"
#include "store/text_width.h"

namespace zelvar::sales {

namespace {

constexpr int rowsPerStatement = 50;

}  // namespace

RowBatch::RowBatch(store::Connection& connection, const QString& table, QList<BatchColumn> columns)
    : connection_(connection), table_(table), columns_(std::move(columns)) {
    const store::TableInfo& info = connection_.table(table_);
    for (const BatchColumn& column : columns_) {
        const store::ColumnInfo* declared = info.column(column.name);
        if (!declared) {
            throw store::DbError(store::ErrorKind::Data,
                                 QStringLiteral("campo %1 não existe na tabela %2").arg(column.name, table_));
        }
        // Constant columns get no width entry and no count, so widths_ and bound_ index bound
        // columns only, the same positions as the values given to add().
        if (column.constant.isEmpty()) {
            widths_ << (declared->text ? declared->width : 0);
            ++bound_;
        }
    }
}

void RowBatch::add(QList<QVariant> values) {
    if (values.size() != bound_) {
        throw store::DbError(
            store::ErrorKind::Data,
            QStringLiteral("%1 valores para %2 campos de %3").arg(values.size()).arg(bound_).arg(table_));
    }
    rows_.append(std::move(values));
}

QVariant RowBatch::fitted(int boundColumn, const QVariant& value) const {
    const int width = widths_.at(boundColumn);
    if (width > 0 && !value.isNull() && value.typeId() == QMetaType::QString)
        return store::cutToWidth(value.toString(), width);
    return value;
}

store::Query& RowBatch::statement(int rows) {
    auto found = statements_.find(rows);
    if (found != statements_.end())
        return **found;
    QStringList names;
    for (const BatchColumn& column : columns_)
        names << column.name;
    QStringList tuples;
    // Markers are numbered across the whole statement: with three bound columns the second row
    // uses :v3 to :v5, which is the order flush() binds in.
    int marker = 0;
    for (int row = 0; row < rows; ++row) {
        QStringList values;
        for (const BatchColumn& column : columns_)
            values << (column.constant.isEmpty() ? QStringLiteral(":v%1").arg(marker++) : column.constant);
        tuples << QStringLiteral("(") + values.join(QStringLiteral(", ")) + u')';
    }
    const QString sql = QStringLiteral("INSERT INTO %1(%2) VALUES%3")
                            .arg(table_, names.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
    return **statements_.insert(rows, std::make_shared<store::Query>(connection_, sql));
}

const QString& RowBatch::markerName(int marker) {
    while (markerNames_.size() <= marker)
        markerNames_ << QStringLiteral("v%1").arg(markerNames_.size());
    return markerNames_.at(marker);
}

void RowBatch::flush() {
    for (qsizetype first = 0; first < rows_.size(); first += rowsPerStatement) {
        const int count = static_cast<int>(std::min<qsizetype>(rowsPerStatement, rows_.size() - first));
        store::Query& insert = statement(count);
        int marker = 0;
        for (int row = 0; row < count; ++row) {
            const QList<QVariant>& values = rows_.at(first + row);
            for (int column = 0; column < bound_; ++column)
                insert.bind(markerName(marker++), fitted(column, values.at(column)));
        }
        insert.exec();
    }
    // Reached only when every chunk ran; if a statement throws, the rows stay queued until
    // clear().
    rows_.clear();
}

}  // namespace zelvar::sales

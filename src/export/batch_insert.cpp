/*
 * Implements BatchInsert. The constructor resolves every column and constant against the catalogue
 * and sizes the statements. add cuts over-long text and queues rows flattened into pending_. A
 * full queue either switches to a bulk load, after which every row goes there, or is sent as one
 * multi-row INSERT. flush sends whatever remains. Prepared statements are cached: one for full
 * batches and one for the last partial size.
 */
#include "export/batch_insert.h"

#include <algorithm>

#include "store/error.h"
#include "store/text_width.h"

namespace zelvar::exporting {

namespace {

// Well inside what both engines accept per statement, and large enough that
// the round trips stop mattering.
constexpr int kValuesPerStatement = 20000;
// Caps rows per statement even for narrow tables. For example, 2 columns would otherwise give
// 10000 rows.
constexpr int kMaxRowsPerStatement = 1000;

// Returns the catalogue's entry, so names are written as the table spells them, not as the caller
// typed them.
const store::ColumnInfo& columnOf(const store::TableInfo& table, const QString& name) {
    const store::ColumnInfo* column = table.column(name);
    if (!column) {
        throw store::DbError(store::ErrorKind::Data,
                             QStringLiteral("campo %1 não existe na tabela %2").arg(name, table.name()));
    }
    return *column;
}

}  // namespace

BatchInsert::BatchInsert(store::Connection& connection, const store::TableInfo& table, const QString& tableName,
                         const QStringList& columns, const QList<Constant>& constants)
    : connection_(connection), tableName_(tableName) {
    for (const QString& name : columns) {
        const store::ColumnInfo& column = columnOf(table, name);
        columns_ << column.name;
        widths_ << column.width;
    }
    for (const auto& [name, literal] : constants)
        constants_.append({columnOf(table, name).name, literal});
    const int width = std::max<int>(1, static_cast<int>(columns_.size()));
    // For example, 18 columns give 20000 / 18 = 1111 rows, clamped to 1000. 30 columns give 666.
    // No columns count as width 1 and give 1000.
    rowsPerStatement_ = std::clamp(kValuesPerStatement / width, 1, kMaxRowsPerStatement);
    pending_.reserve(rowsPerStatement_ * width);
}

BatchInsert::~BatchInsert() = default;

QString BatchInsert::statementText(int rows) const {
    QStringList names = columns_;
    QStringList values(columns_.size(), QStringLiteral("?"));
    for (const auto& [name, literal] : constants_) {
        names << name;
        values << literal;
    }
    // Every tuple carries the same placeholders and literals. For example, with 2 columns, one
    // constant 'T' and 3 rows, the result is "(?, ?, 'T'), (?, ?, 'T'), (?, ?, 'T')".
    const QStringList tuples(rows, u'(' + values.join(QStringLiteral(", ")) + u')');
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(tableName_, names.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
}

PositionalStatement& BatchInsert::statementFor(int rows) {
    // The full-size statement is prepared once and reused. A partial one is prepared again only
    // when the row count changes.
    if (rows == rowsPerStatement_) {
        if (!full_)
            full_ = std::make_unique<PositionalStatement>(connection_, statementText(rows));
        return *full_;
    }
    if (!partial_ || partialRows_ != rows) {
        partial_ = std::make_unique<PositionalStatement>(connection_, statementText(rows));
        partialRows_ = rows;
    }
    return *partial_;
}

void BatchInsert::add(QVariantList values) {
    if (values.size() != columns_.size()) {
        throw store::DbError(store::ErrorKind::Data, QStringLiteral("%1 valores para %2 campos de %3")
                                                         .arg(values.size())
                                                         .arg(columns_.size())
                                                         .arg(tableName_));
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        const int width = widths_.at(i);
        QVariant& value = values[i];
        // Only non-null strings longer than a sized column are cut; other types and unsized
        // columns pass unchanged.
        if (width > 0 && value.typeId() == QMetaType::QString && !value.isNull() && value.toString().size() > width)
            value = store::cutToWidth(value.toString(), width);
    }
    // Once the bulk load has started, every later row goes to it and nothing is queued.
    if (bulk_) {
        bulk_->add(values);
        return;
    }
    pending_ << values;
    // A full queue first tries the bulk loader. The INSERT goes out only when no bulk load is
    // available.
    if (pending_.size() >= rowsPerStatement_ * columns_.size() && !switchedToBulkLoad())
        flush();
}

// Moves the queued rows into a bulk load when the connection has one.
bool BatchInsert::switchedToBulkLoad() {
    if (!store::BulkLoad::available(connection_, tableName_))
        return false;
    bulk_ = std::make_unique<store::BulkLoad>(connection_, tableName_, columns_, constants_);
    const qsizetype width = columns_.size();
    // Splits the flattened queue back into rows of width values each.
    for (qsizetype start = 0; start < pending_.size(); start += width)
        bulk_->add(pending_.mid(start, width));
    pending_.clear();
    return true;
}

void BatchInsert::flush() {
    // After a switch the queue is empty, so the load runs and the row count below is 0.
    if (bulk_)
        bulk_->load();
    // Guards against dividing by zero when there are no columns.
    const int rows = static_cast<int>(pending_.size() / std::max<qsizetype>(1, columns_.size()));
    if (rows == 0)
        return;
    PositionalStatement& statement = statementFor(rows);
    // Positions follow the flattened queue. Row r's column c binds at r * width + c.
    for (qsizetype i = 0; i < pending_.size(); ++i)
        statement.bind(static_cast<int>(i), pending_.at(i));
    // The queue is emptied before exec, so rows whose statement throws are not kept for a retry.
    pending_.clear();
    statement.exec();
}

}  // namespace zelvar::exporting

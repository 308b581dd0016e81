#include "export/batch_insert.h"

#include <algorithm>

#include "store/error.h"

namespace zelvar::exporting {

namespace {

// Well inside what both engines accept per statement, and large enough that
// the round trips stop mattering.
constexpr int kValuesPerStatement = 6000;
constexpr int kMaxRowsPerStatement = 250;

}  // namespace

BatchInsert::BatchInsert(store::Table& table, const QStringList& columns) : table_(table) {
    for (const QString& name : columns) {
        const store::ColumnInfo* column = table.info().column(name);
        if (!column) {
            throw store::DbError(store::ErrorKind::Data,
                                 QStringLiteral("campo %1 não existe na tabela %2").arg(name, table.info().name()));
        }
        columns_ << column->name;
    }
    const int width = std::max<int>(1, static_cast<int>(columns_.size()));
    rowsPerStatement_ = std::clamp(kValuesPerStatement / width, 1, kMaxRowsPerStatement);
    for (int i = 0; i < rowsPerStatement_ * width; ++i)
        names_ << QStringLiteral("v%1").arg(i);
    pending_.reserve(rowsPerStatement_ * width);
}

BatchInsert::~BatchInsert() = default;

QString BatchInsert::statementText(int rows) const {
    QStringList tuples;
    const qsizetype width = columns_.size();
    for (int row = 0; row < rows; ++row) {
        QStringList markers;
        for (qsizetype column = 0; column < width; ++column)
            markers << u':' + names_.at(row * width + column);
        tuples << u'(' + markers.join(QStringLiteral(", ")) + u')';
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(table_.info().name(), columns_.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
}

store::Query& BatchInsert::statementFor(int rows) {
    if (rows == rowsPerStatement_) {
        if (!full_)
            full_ = std::make_unique<store::Query>(table_.connection(), statementText(rows));
        return *full_;
    }
    if (!partial_ || partial_->parameterNames().size() != rows * columns_.size())
        partial_ = std::make_unique<store::Query>(table_.connection(), statementText(rows));
    return *partial_;
}

void BatchInsert::add(const QVariantList& values) {
    if (values.size() != columns_.size()) {
        throw store::DbError(store::ErrorKind::Data, QStringLiteral("%1 valores para %2 campos de %3")
                                                         .arg(values.size())
                                                         .arg(columns_.size())
                                                         .arg(table_.info().name()));
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        pending_ << table_.fit(columns_.at(i), values.at(i));
    if (pending_.size() >= rowsPerStatement_ * columns_.size())
        flush();
}

void BatchInsert::flush() {
    const int rows = static_cast<int>(pending_.size() / std::max<qsizetype>(1, columns_.size()));
    if (rows == 0)
        return;
    store::Query& query = statementFor(rows);
    for (qsizetype i = 0; i < pending_.size(); ++i)
        query.bind(names_.at(i), pending_.at(i));
    pending_.clear();
    query.exec();
}

}  // namespace zelvar::exporting

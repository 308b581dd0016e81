#include "store/batch_insert.h"

#include <QScopeGuard>
#include <algorithm>
#include <optional>
#include <utility>

#include "store/error.h"
#include "store/keep_zero_keys.h"
#include "store/text_width.h"

namespace zelvar::store {

QList<BatchColumn> boundColumns(std::initializer_list<const char*> names) {
    QList<BatchColumn> columns;
    for (const char* name : names)
        columns.append({QString::fromLatin1(name), {}});
    return columns;
}

namespace {

const ColumnInfo& columnOf(const TableInfo& table, const QString& name) {
    const ColumnInfo* column = table.column(name);
    if (!column) {
        throw DbError(ErrorKind::Data,
                      QStringLiteral("campo %1 não existe na tabela %2").arg(name, table.name()));
    }
    return *column;
}

}  // namespace

BatchInsert::BatchInsert(Connection& connection, const TableInfo& table, const QString& tableName,
                         const QList<BatchColumn>& columns, Sending sending)
    : connection_(connection), tableName_(tableName), sending_(sending) {
    for (const BatchColumn& given : columns) {
        const ColumnInfo& column = columnOf(table, given.name);
        names_ << column.name;
        if (given.constant.isEmpty()) {
            literals_ << QStringLiteral("?");
            if (column.autoIncrement)
                numberedKey_ = bound_.size();
            bound_ << column.name;
            widths_ << column.width;
        } else {
            literals_ << given.constant;
            constants_.append({column.name, given.constant});
        }
    }
    const int width = std::max<int>(1, static_cast<int>(bound_.size()));
    const ConnectionUse use(connection_);
    const Dialect& dialect = connection_.dialect();
    rowsPerStatement_ = std::clamp(dialect.maxBoundValues() / width, 1, dialect.maxRowsPerInsert());
    if (sending_ == Sending::WhenFull)
        pending_.reserve(rowsPerStatement_ * width);
}

BatchInsert::BatchInsert(Connection& connection, const QString& table, const QList<BatchColumn>& columns,
                         Sending sending)
    : BatchInsert(connection, connection.table(table), table, columns, sending) {}

BatchInsert::~BatchInsert() = default;

QString BatchInsert::statementText(int rows) const {
    const QStringList tuples(rows, u'(' + literals_.join(QStringLiteral(", ")) + u')');
    return QStringLiteral("INSERT INTO %1(%2) VALUES%3")
        .arg(tableName_, names_.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
}

PositionalStatement& BatchInsert::statementFor(int rows) {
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
    if (values.size() != bound_.size()) {
        throw DbError(ErrorKind::Data, QStringLiteral("%1 valores para %2 campos de %3")
                                           .arg(values.size())
                                           .arg(bound_.size())
                                           .arg(tableName_));
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        const int width = widths_.at(i);
        QVariant& value = values[i];
        if (width <= 0 || value.typeId() != QMetaType::QString)
            continue;
        // The text in place, without a conversion: rows come by the thousand.
        const QString& text = *static_cast<const QString*>(value.constData());
        if (!text.isNull() && text.size() > width)
            value = cutToWidth(text, width);
    }
    ++rowsSinceFlush_;
    loadedWhole_ = 0;  // the next load's file starts with this row
    if (numberedKey_ >= 0) {
        const QVariant& key = values.at(numberedKey_);
        if (!key.isNull() && key.toLongLong() == 0)
            holdZeroKey();
    }
    if (bulk_ && sending_ == Sending::WhenFull) {
        bulk_->add(values);
        return;
    }
    pending_ << values;
    if (sending_ == Sending::WhenFull && pending_.size() >= rowsPerStatement_ * bound_.size() &&
        !switchedToBulkLoad())
        sendWaiting();
}

// A row keeps 0 in the key the engine numbers. MariaDB's bulk load numbers
// such a 0 all the same when the load also sets a constant, whatever the
// session's mode: the rows gathered for a load so far go now, and the rest
// of this insert's rows go by statement.
void BatchInsert::holdZeroKey() {
    zeroKeyWaiting_ = true;
    if (bulk_) {
        bulk_->load();
        bulk_.reset();
    }
    statementsOnly_ = true;
}

// Moves the waiting rows into a bulk load when the connection has one.
bool BatchInsert::switchedToBulkLoad() {
    if (statementsOnly_ || !BulkLoad::available(connection_, tableName_))
        return false;
    bulk_ = std::make_unique<BulkLoad>(connection_, tableName_, bound_, constants_);
    const qsizetype width = bound_.size();
    for (qsizetype start = 0; start < pending_.size(); start += width)
        bulk_->add(pending_.mid(start, width));
    pending_.clear();
    return true;
}

// Sends the waiting rows (those of a bulk load too), keeping an explicit 0
// in the key the engine numbers.
void BatchInsert::sendWaiting() {
    std::optional<KeepZeroKeys> keepZero;
    if (zeroKeyWaiting_)
        keepZero.emplace(connection_);
    zeroKeyWaiting_ = false;
    if (bulk_)
        bulk_->load();
    sendWaitingRows();
}

// Sends the waiting rows, a full statement at a time. Whatever happens,
// nothing waits afterwards: a caller that goes on after a failure never sends
// these rows twice.
void BatchInsert::sendWaitingRows() {
    const auto forget = qScopeGuard([this] { pending_.clear(); });
    if (connection_.simulatesWrites())
        connection_.noteSimulatedInsert(tableName_, bound_, pending_);
    const qsizetype width = std::max<qsizetype>(1, bound_.size());
    const qsizetype perStatement = rowsPerStatement_ * width;
    for (qsizetype first = 0; first < pending_.size(); first += perStatement) {
        const qsizetype values = std::min(perStatement, pending_.size() - first);
        PositionalStatement& statement = statementFor(static_cast<int>(values / width));
        for (qsizetype i = 0; i < values; ++i)
            statement.bind(static_cast<int>(i), pending_.at(first + i));
        statement.exec();
    }
}

void BatchInsert::flush() {
    if (sending_ == Sending::LoadedAtFlush && loadsAtFlush()) {
        const qsizetype width = bound_.size();
        for (qsizetype start = 0; start < pending_.size(); start += width)
            bulk_->add(pending_.mid(start, width));
        pending_.clear();
    }
    const qsizetype inFile = bulk_ ? bulk_->rows() : 0;
    const qsizetype added = std::exchange(rowsSinceFlush_, 0);
    loadedWhole_ = 0;
    sendWaiting();
    if (sending_ == Sending::LoadedAtFlush)
        statementsOnly_ = false;
    if (inFile > 0 && inFile == added)
        loadedWhole_ = inFile;
}

// Whether the waiting rows go in a bulk load now, the load's file kept from
// one flush to the next.
bool BatchInsert::loadsAtFlush() {
    if (pending_.isEmpty() || statementsOnly_ || !BulkLoad::available(connection_, tableName_))
        return false;
    if (!bulk_)
        bulk_ = std::make_unique<BulkLoad>(connection_, tableName_, bound_, constants_);
    return true;
}

void BatchInsert::clear() {
    pending_.clear();
    bulk_.reset();
    zeroKeyWaiting_ = false;
    statementsOnly_ = false;
    rowsSinceFlush_ = 0;
    loadedWhole_ = 0;
}

bool BatchInsert::reloadInto(qsizetype expectedRows, const QString& tableName, const TableInfo& target,
                             const QList<BatchColumn>& columns) {
    // Set only by a flush whose one load took every row, and cleared by the
    // next row: the load's file then still holds exactly those rows.
    if (expectedRows == 0 || expectedRows != loadedWhole_ || connection_.simulatesWrites())
        return false;
    QList<Dialect::ReloadField> fields(bound_.size());
    QList<BulkLoad::Constant> constants;
    for (const BatchColumn& given : columns) {
        const ColumnInfo& column = columnOf(target, given.name);
        if (!given.constant.isEmpty()) {
            constants.append({column.name, given.constant});
            continue;
        }
        const auto found = std::find_if(bound_.cbegin(), bound_.cend(), [&column](const QString& name) {
            return name.compare(column.name, Qt::CaseInsensitive) == 0;
        });
        if (found == bound_.cend())
            return false;
        const qsizetype field = found - bound_.cbegin();
        fields[field] = {column.name, widthToCut(widths_.at(field), column.width)};
    }
    return bulk_->reload(tableName, fields, constants);
}

}  // namespace zelvar::store

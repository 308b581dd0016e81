#include "store/query.h"

#include <QSqlError>

#include "store/error.h"
#include "store/markers.h"
#include "store/simulated_write.h"
#include "store/text_literals.h"

namespace zelvar::store {

Query::Query(Connection& connection, const QString& sql) : connection_(&connection) {
    connection_->acquire();
    query_ = QSqlQuery(connection_->database());
    query_.setForwardOnly(true);
    setSql(sql);
}

Query::~Query() {
    query_ = QSqlQuery();
    connection_->release();
}

void Query::setSql(const QString& sql) {
    sql_ = sql;
    values_.clear();
    preparedSql_ = QString();
    query_.finish();
    translate();
}

// Rewrites ":Name" markers outside quoted text into "?" and remembers the order.
void Query::translate() {
    MarkedSql marked = replaceMarkers(sql_, false, [](int) { return QStringLiteral("?"); });
    positionalSql_ = std::move(marked.text);
    positionalNames_ = std::move(marked.names);
}

QStringList Query::parameterNames() const {
    QStringList names;
    for (const QString& name : positionalNames_) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

Query& Query::bind(const QString& name, const QVariant& value) {
    QString key = name.startsWith(u':') ? name.mid(1) : name;
    values_.insert(key.toLower(), connection_->dialect().toBindValue(value));
    return *this;
}

Query& Query::exec() {
    current_ = Record();
    header_ = QSqlRecord();
    padded_.clear();
    simulatedRows_.reset();
    if (connection_->simulatesWrites() && writesData(sql_)) {
        simulatedRows_ = simulate();
        return *this;
    }
    connection_->beforeStatement(sql_);
    const bool ok = positionalNames_.isEmpty() ? query_.exec(positionalSql_) : execBound();
    if (!ok) {
        // Only the engine's own word makes a failed statement a lost
        // connection: Qt's SQLite driver types refused statements as
        // connection errors too.
        throw connection_->failure(query_.lastError(), sql_);
    }
    readHeader();
    return *this;
}

// The result's columns and which of them come padded, taken once per
// execution: the driver builds a column's description anew at every call,
// which a row at a time would repeat for every value read.
void Query::readHeader() {
    header_ = query_.record();
    padded_ = connection_->dialect().paddedColumns(header_);
}

QSqlRecord Query::currentRow() const {
    QSqlRecord row = header_;
    for (int i = 0; i < row.count(); ++i)
        row.setValue(i, unpadded(query_.value(i), padded_, i));
    return row;
}

int Query::simulate() {
    const std::optional<RowCount> count = rowCountOf(sql_);
    if (!count)
        return valueRowsOf(sql_);
    Query counting(*connection_, count->sql);
    counting.values_ = values_;
    counting.exec();
    return counting.next() ? static_cast<int>(asInteger(counting.record().qtRecord().value(0))) : 0;
}

QVariantList Query::markerValues() const {
    QVariantList values;
    values.reserve(positionalNames_.size());
    for (const QString& name : positionalNames_) {
        const auto found = values_.constFind(name);
        if (found == values_.constEnd())
            throw connection_->error(ErrorKind::Data, QStringLiteral("parâmetro %1 sem valor").arg(name),
                                     sql_);
        values << *found;
    }
    return values;
}

// The text sent for these values: each marker as the dialect wants it for
// its value (or the value itself, a text written as a literal); bound gets
// the positions whose values stay bound, in order.
QString Query::textFor(const QVariantList& values, QList<int>& bound) const {
    const Dialect& dialect = connection_->dialect();
    QStringList markers;
    markers.reserve(values.size());
    bool plain = true;
    for (const QVariant& value : values) {
        markers << dialect.parameterMarker(value);
        plain = plain && markers.constLast() == u"?";
    }
    const auto marker = [&markers](int position) { return markers.at(position); };
    if (dialect.writesTextAsLiterals()) {
        LiteralSql literal = withTextLiterals(
            dialect, sql_, false, [&](int position) { return values.at(position); }, marker);
        bound = std::move(literal.bound);
        return literal.text;
    }
    bound.clear();
    for (int i = 0; i < values.size(); ++i)
        bound << i;
    return plain ? positionalSql_ : replaceMarkers(sql_, false, marker).text;
}

// Prepares the text once for all executions, and anew whenever the values
// change it (texts written into it, parameters typed by their width).
bool Query::execBound() {
    const QVariantList values = markerValues();
    QList<int> bound;
    prepare(textFor(values, bound));
    for (int i = 0; i < bound.size(); ++i)
        query_.bindValue(i, values.at(bound.at(i)));
    const bool ok = query_.exec();
    transactionsEndedAtRun_ = connection_->transactionsEnded();
    return ok;
}

// Where the engine ties a prepared statement to the transaction it last ran
// in, a statement run before a transaction ended is prepared again.
void Query::prepare(const QString& text) {
    const bool stale = !connection_->dialect().statementsOutliveTransactions() &&
                       transactionsEndedAtRun_ != connection_->transactionsEnded();
    if (!preparedSql_.isNull() && preparedSql_ == text && !stale)
        return;
    preparedSql_.clear();
    if (!query_.prepare(text))
        throw connection_->failure(query_.lastError(), sql_);
    preparedSql_ = text;
}

bool Query::next() {
    if (query_.next()) {
        current_ = Record(currentRow());
        return true;
    }
    current_ = Record();
    const QSqlError error = query_.lastError();
    if (error.isValid())
        throw connection_->failure(error, sql_);
    return false;
}

int Query::execute(Connection& connection, const QString& sql, const QVariantHash& values) {
    Query query(connection, sql);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        query.bind(it.key(), it.value());
    query.exec();
    return query.rowsAffected();
}

}  // namespace zelvar::store

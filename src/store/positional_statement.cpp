/*
 * Runs one SQL statement many times with values bound by marker position. The constructor gives
 * each marker its own ":pN" name and prepares the text, unless the statement is a write the
 * connection only simulates. bind converts a value through the dialect, and place either binds it
 * to its name or keeps it in values_ when texts go as literals or the write is simulated. exec
 * writes those held values into the text, prepares again a statement whose transaction ended, runs
 * it and records the result's columns; next and value then read the rows.
 */
#include "store/positional_statement.h"

#include <QSqlError>
#include <QSqlRecord>

#include "store/dialect.h"
#include "store/error.h"
#include "store/markers.h"
#include "store/record.h"
#include "store/simulated_write.h"
#include "store/text_literals.h"

namespace zelvar::store {

PositionalStatement::PositionalStatement(Connection& connection, const QString& sql)
    : connection_(connection),
      use_(connection),
      sql_(sql),
      literals_(connection.dialect().writesTextAsLiterals()),
      simulated_(connection.simulatesWrites() && writesData(sql)),
      query_(connection.database()) {
    query_.setForwardOnly(true);
    // translate runs before prepare and before values_ is sized, as it fills markerNames_ and
    // placeholders_.
    preparedSql_ = translate();
    // A simulated write never reaches the engine, not even to be prepared.
    if (!simulated_)
        prepare();
    // Held values need a slot per marker position, since place writes by index.
    if (literals_ || simulated_)
        values_.resize(markerNames_.size());
}

void PositionalStatement::prepare() {
    if (!query_.prepare(preparedSql_))
        throw connection_.failure(query_.lastError(), sql_);
    // The connection's count of ended transactions is kept so exec can tell whether one ended
    // since.
    transactionsEnded_ = connection_.transactionsEnded();
}

PositionalStatement::~PositionalStatement() {
    query_ = QSqlQuery();
}

// The text with every marker outside quoted text given a name of its own,
// ":p0", ":p1", ...; the names written in the text are kept by position.
// Binding to a ready-made name spares the driver formatting one per value.
QString PositionalStatement::translate() {
    MarkedSql marked =
        replaceMarkers(sql_, true, [](int position) { return QStringLiteral(":p%1").arg(position); });
    markerNames_ = std::move(marked.names);
    for (qsizetype i = 0; i < markerNames_.size(); ++i)
        placeholders_ << QStringLiteral(":p%1").arg(i);
    return marked.text;
}

QList<int> PositionalStatement::positions(const QString& name) const {
    // The name is stripped of its colon and lower-cased to match markerNames_; an unknown name
    // yields no positions, so binding it does nothing.
    const QString key = (name.startsWith(u':') ? name.mid(1) : name).toLower();
    QList<int> found;
    for (qsizetype i = 0; i < markerNames_.size(); ++i) {
        if (markerNames_.at(i) == key)
            found << static_cast<int>(i);
    }
    return found;
}

void PositionalStatement::bind(int position, const QVariant& value) {
    place(position, connection_.dialect().toBindValue(value));
}

void PositionalStatement::bind(const QList<int>& positions, const QVariant& value) {
    // The value is converted once, then placed at every position.
    const QVariant bound = connection_.dialect().toBindValue(value);
    for (int position : positions)
        place(position, bound);
}

// position must be below the number of markers.
void PositionalStatement::place(int position, const QVariant& value) {
    if (literals_ || simulated_)
        values_[position] = value;
    else
        query_.bindValue(placeholders_.at(position), value);
}

void PositionalStatement::exec() {
    // Cleared first so rowsAffected never reports an earlier simulated count; a simulated write
    // also skips the connection's statement hook.
    simulatedRows_.reset();
    if (simulated_) {
        simulatedRows_ = simulate();
        return;
    }
    connection_.beforeStatement(sql_);
    // Where the engine ties a prepared statement to the transaction it last
    // ran in, it is prepared again once a transaction ended.
    const bool stale = !connection_.dialect().statementsOutliveTransactions() &&
                       transactionsEnded_ != connection_.transactionsEnded();
    if (literals_) {
        // Clearing the prepared text makes bindWithLiterals prepare again, since the new text
        // never matches an empty one.
        if (stale)
            preparedSql_.clear();
        bindWithLiterals();
    } else if (stale) {
        // The values are saved and then bound again by index after preparing anew.
        const QVariantList bound = query_.boundValues();
        prepare();
        for (qsizetype i = 0; i < bound.size(); ++i)
            query_.bindValue(static_cast<int>(i), bound.at(i));
    }
    if (!query_.exec())
        throw connection_.failure(query_.lastError(), sql_);
    transactionsEnded_ = connection_.transactionsEnded();
    // Taken once per execution rather than per row read.
    padded_ = connection_.dialect().paddedColumns(query_.record());
    columns_ = query_.record().count();
}

QVariantList PositionalStatement::boundValues() const {
    return literals_ || simulated_ ? values_ : query_.boundValues();
}

int PositionalStatement::simulate() {
    const std::optional<RowCount> count = rowCountOf(sql_);
    if (!count)
        return valueRowsOf(sql_);
    const QVariantList bound = boundValues();
    PositionalStatement counting(connection_, count->sql);
    // The counting statement's markers start at this one's firstMarker: with firstMarker 2 and
    // five values, its positions 0 to 2 get values 2 to 4. place skips toBindValue, since these
    // values were converted when bound.
    for (qsizetype i = count->firstMarker; i < bound.size(); ++i)
        counting.place(static_cast<int>(i - count->firstMarker), bound.at(i));
    counting.exec();
    // A counting result with no row counts as zero.
    return counting.next() ? static_cast<int>(asInteger(counting.value(0))) : 0;
}

QVariant PositionalStatement::value(int column) const {
    return unpadded(query_.value(column), padded_, column);
}

// The texts of this execution written into the statement, prepared anew when
// that changes its text; the other values bound to their markers.
void PositionalStatement::bindWithLiterals() {
    const LiteralSql literal = withTextLiterals(
        connection_.dialect(), sql_, true, [&](int position) { return values_.at(position); },
        [&](int position) { return placeholders_.at(position); });
    if (literal.text != preparedSql_) {
        // Cleared before preparing so that a failed prepare leaves no text taken for prepared, and
        // the next run prepares again.
        preparedSql_.clear();
        if (!query_.prepare(literal.text))
            throw connection_.failure(query_.lastError(), sql_);
        preparedSql_ = literal.text;
    }
    // Only the positions left bound get values; the texts are already written into the statement.
    for (int position : literal.bound)
        query_.bindValue(placeholders_.at(position), values_.at(position));
}

bool PositionalStatement::next() {
    if (query_.next())
        return true;
    // An error set when no row follows is a fetch failure, not the end.
    if (query_.lastError().isValid())
        throw connection_.failure(query_.lastError(), sql_);
    return false;
}

int PositionalStatement::columnIndex(const QString& name) const {
    return query_.record().indexOf(name);
}

int PositionalStatement::requiredColumn(const QString& name) const {
    const int index = columnIndex(name);
    if (index < 0)
        throw DbError(ErrorKind::Data, QStringLiteral("campo %1 não encontrado no resultado").arg(name),
                      sql_);
    return index;
}

}  // namespace zelvar::store

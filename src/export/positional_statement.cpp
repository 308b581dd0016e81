/*
 * Wraps a prepared forward-only query whose text may mix '?' and ':name' markers. The constructor
 * rewrites every marker to a name of its own, ":pN", remembers which written name sat at each
 * position, and prepares once. Callers find positions by name, bind values converted by the
 * connection's dialect, then exec and step with next(). Each failure becomes a store::DbError
 * carrying the text as written, not the translated one.
 */
#include "export/positional_statement.h"

#include <QSqlError>
#include <QSqlRecord>

#include "store/error.h"

namespace zelvar::exporting {

namespace {

// A lost connection is told apart from a failing statement, so callers can react to each kind
// differently.
store::DbError errorOf(const QSqlQuery& query, const QString& sql) {
    const QSqlError error = query.lastError();
    const store::ErrorKind kind =
        error.type() == QSqlError::ConnectionError ? store::ErrorKind::Connection : store::ErrorKind::Statement;
    return store::DbError(kind, error.text(), sql);
}

bool startsName(QChar c) { return c.isLetter() || c == u'_'; }
bool continuesName(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

PositionalStatement::PositionalStatement(store::Connection& connection, const QString& sql)
    : connection_(connection), use_(connection), sql_(sql), query_(connection.database()) {
    query_.setForwardOnly(true);
    if (!query_.prepare(translate()))
        throw errorOf(query_, sql_);
}

// Releases the prepared query in the destructor's body, before any member is destroyed.
PositionalStatement::~PositionalStatement() { query_ = QSqlQuery(); }

// The text with every marker outside quoted text given a name of its own,
// ":p0", ":p1", ...; the names written in the text are kept by position.
// Binding to a ready-made name spares the driver formatting one per value.
QString PositionalStatement::translate() {
    QString positional;
    const qsizetype n = sql_.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql_.at(i);
        // A quoted run is copied untouched up to the next same quote, so markers inside literals
        // or quoted identifiers stay text; an unclosed quote takes the rest. A doubled quote such
        // as 'it''s' splits into two quoted runs and still stays text.
        if (c == u'\'' || c == u'"' || c == u'`') {
            const qsizetype close = sql_.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            positional += QStringView(sql_).mid(i, end - i);
            i = end;
        } else if (c == u'?') {
            markerNames_ << QString();
            placeholders_ << QStringLiteral(":p%1").arg(placeholders_.size());
            positional += placeholders_.last();
            ++i;
        } else if (c == u':' && i + 1 < n && startsName(sql_.at(i + 1)) && (i == 0 || sql_.at(i - 1) != u':')) {
            qsizetype end = i + 1;
            while (end < n && continuesName(sql_.at(end)))
                ++end;
            // Names are kept lower-cased and positions() lowers its key too, so :Id and :ID name
            // the same marker.
            markerNames_ << sql_.mid(i + 1, end - i - 1).toLower();
            placeholders_ << QStringLiteral(":p%1").arg(placeholders_.size());
            positional += placeholders_.last();
            i = end;
        } else {
            positional += c;
            ++i;
        }
    }
    return positional;
}

QList<int> PositionalStatement::positions(const QString& name) const {
    // A name with or without its colon finds every position written with it: "A = :Id OR B = ? OR
    // C = :id" gives {0, 2}.
    const QString key = (name.startsWith(u':') ? name.mid(1) : name).toLower();
    QList<int> found;
    for (qsizetype i = 0; i < markerNames_.size(); ++i) {
        if (markerNames_.at(i) == key)
            found << static_cast<int>(i);
    }
    return found;
}

void PositionalStatement::bind(int position, const QVariant& value) {
    query_.bindValue(placeholders_.at(position), connection_.dialect().toBindValue(value));
}

void PositionalStatement::bind(const QList<int>& positions, const QVariant& value) {
    // The value is converted once and the same result bound at each position.
    const QVariant bound = connection_.dialect().toBindValue(value);
    for (int position : positions)
        query_.bindValue(placeholders_.at(position), bound);
}

void PositionalStatement::exec() {
    connection_.beforeStatement(sql_);
    if (!query_.exec())
        throw errorOf(query_, sql_);
}

bool PositionalStatement::next() {
    if (query_.next())
        return true;
    // Qt's next() returns false both at the end of the rows and on a failed fetch; the last error
    // tells them apart.
    if (query_.lastError().isValid())
        throw errorOf(query_, sql_);
    return false;
}

// -1 when the result has no column of that name.
int PositionalStatement::columnIndex(const QString& name) const { return query_.record().indexOf(name); }

}  // namespace zelvar::exporting

#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <optional>

#include "store/connection.h"
#include "store/record.h"

namespace zelvar::store {

// SQL text with ":Name" parameters, run on one connection. Parameters are bound
// by name on every engine (the text is rewritten to positional markers, so a
// name may appear several times); values never become part of the text, but
// for texts on an engine whose driver cannot bind them (Dialect::
// writesTextAsLiterals), which go as the dialect's literals.
// Rows are read forward only; a fetch error is raised, not taken for the end.
// Keeps its connection open while it lives.
class Query {
public:
    Query(Connection& connection, const QString& sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Replaces the text (and forgets bound values), keeping the connection.
    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }
    // Names of the parameters, in first-appearance order, without the colon.
    QStringList parameterNames() const;

    // Binds a value to every occurrence of :name (letter case ignored; the
    // colon is optional). Dates and times take the engine's form.
    Query& bind(const QString& name, const QVariant& value);

    // Runs the statement. Throws the connection's failure() with the
    // statement: kind Connection (and the connection lost) when the engine
    // says the connection broke, else Statement; DbError(Data) for a
    // parameter left unbound.
    Query& exec();
    // Moves to the next row; false at the end. Throws the connection's
    // failure() on a fetch error.
    bool next();

    // Values of the current row (see Record for the readings), read once per row.
    const Record& record() const { return current_; }
    QVariant value(const QString& column) const { return current_.value(column); }
    bool isNull(const QString& column) const { return value(column).isNull(); }
    QString text(const QString& column) const { return asText(value(column)); }
    double number(const QString& column) const { return asNumber(value(column)); }
    qint64 integer(const QString& column) const { return asInteger(value(column)); }
    QDateTime dateTime(const QString& column) const { return asDateTime(value(column)); }

    // Rows the last execution changed; for a simulated write, the rows it
    // would have touched.
    int rowsAffected() const { return simulatedRows_ ? *simulatedRows_ : query_.numRowsAffected(); }
    QVariant lastInsertId() const { return query_.lastInsertId(); }
    Connection& connection() const { return *connection_; }

    // Runs one statement and returns the rows it affected.
    static int execute(Connection& connection, const QString& sql, const QVariantHash& values = {});

private:
    void translate();
    QVariantList markerValues() const;
    QString textFor(const QVariantList& values, QList<int>& bound) const;
    bool execBound();
    // Counts what the write would touch, sending nothing (see Connection::
    // setSimulatesWrites).
    int simulate();
    void prepare(const QString& text);
    void readHeader();
    QSqlRecord currentRow() const;

    Connection* connection_;
    QString sql_;
    QString positionalSql_;
    QStringList positionalNames_;  // lower-case name per marker
    QVariantHash values_;          // by lower-case name
    QSqlQuery query_;
    Record current_;
    QSqlRecord header_;                   // the columns of the last execution's result, without values
    QList<bool> padded_;                  // per column of header_: whether the engine pads it
    QString preparedSql_;                 // the text prepared on query_; null when none
    quint64 transactionsEndedAtRun_ = 0;  // the connection's count when last run
    std::optional<int> simulatedRows_;    // set when the last execution was simulated
};

}  // namespace zelvar::store

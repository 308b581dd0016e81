#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "store/connection.h"

namespace zelvar::store {

// A statement whose values are bound by position, for the bulk paths (the
// batch inserts, the products export) that bind millions of values in a run,
// where the cost of binding a value weighs more than the server's work: the
// positions of each ":Name" marker are found once, every marker gets a name
// of its own made in advance, and a value goes straight to its marker.
// Otherwise as Query: values never become text (dates take the engine's
// form; texts go as literals where the driver cannot bind them), the
// connection's statement hook runs before every execution, rows
// are read forward only, failures throw DbError naming the statement, and the
// connection stays open while the statement lives.
class PositionalStatement {
public:
    // sql may hold ":Name" markers (outside quoted text) and "?" markers.
    // Throws DbError(Statement) when the engine cannot prepare it.
    PositionalStatement(Connection& connection, const QString& sql);
    ~PositionalStatement();
    PositionalStatement(const PositionalStatement&) = delete;
    PositionalStatement& operator=(const PositionalStatement&) = delete;

    // The positions (from 0) of a ":Name" marker, letter case ignored.
    QList<int> positions(const QString& name) const;
    // Binds the value of the marker at a position.
    void bind(int position, const QVariant& value);
    // Binds the value to every position of a ":Name" marker.
    void bind(const QList<int>& positions, const QVariant& value);

    // Runs the statement with the values bound. Throws DbError.
    void exec();
    // Rows the last execution changed (matched, on a server that says so).
    int rowsAffected() const { return simulatedRows_ ? *simulatedRows_ : query_.numRowsAffected(); }
    // Moves to the next row; false at the end. Throws on a fetch error.
    bool next();
    // The value of a column of the current row, by position (a fixed-width
    // text without the engine's padding).
    QVariant value(int column) const;
    // The columns of the result, after exec().
    int columnCount() const { return columns_; }
    // The column's position in the result, or -1.
    int columnIndex(const QString& name) const;
    // The same, for a column the caller cannot do without: throws
    // DbError(Data) naming it when the result lacks it.
    int requiredColumn(const QString& name) const;

    const QString& sql() const { return sql_; }

private:
    QString translate();
    void prepare();
    void place(int position, const QVariant& value);
    void bindWithLiterals();
    // Counts what the write would touch, sending nothing (see Connection::
    // setSimulatesWrites).
    int simulate();
    QVariantList boundValues() const;

    Connection& connection_;
    ConnectionUse use_;
    QString sql_;
    QStringList markerNames_;   // per marker position: the lower-case name, or empty for "?"
    QStringList placeholders_;  // per marker position: the marker sent to the engine
    // Where texts go as literals (Dialect::writesTextAsLiterals), the values
    // wait here, per marker position, until exec() writes the statement.
    bool literals_;
    bool simulated_;  // a write on a connection that simulates its writes
    QVariantList values_;
    QString preparedSql_;  // the text prepared on query_
    QSqlQuery query_;
    QList<bool> padded_;                // per result column, after exec()
    int columns_ = 0;                   // of the result, after exec()
    std::optional<int> simulatedRows_;  // set when the last execution was simulated
    quint64 transactionsEnded_ = 0;     // the connection's count when last prepared or run
};

}  // namespace zelvar::store

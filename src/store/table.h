#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

#include "store/catalogue.h"
#include "store/connection.h"
#include "store/record.h"

namespace zelvar::store {

class Query;

// Column values in the order they are assigned.
using Assignments = QList<std::pair<QString, QVariant>>;

// One table of a connection, written column by column as the steps assign
// them. Only the assigned columns are written; a text is cut to its column's
// declared width in characters before it reaches the engine. Keeps its
// connection open while it lives; statements are prepared once and reused.
class Table {
public:
    // Throws DbError(Statement) when the table does not exist.
    Table(Connection& connection, const QString& name);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const TableInfo& info() const { return info_; }
    Connection& connection() const { return *connection_; }

    // The value as the column would store it: texts cut to the column's
    // width. Throws DbError(Data) for a column the table does not have.
    QVariant fit(const QString& column, const QVariant& value) const;

    // The first row in the given order (default: the primary key), if any.
    std::optional<Record> first(const QString& orderBy = {});
    // The first row, in key order, whose column equals value exactly.
    std::optional<Record> locate(const QString& column, const QVariant& value);

    // Inserts one row with the assigned columns only.
    void insert(const Assignments& values);
    // Inserts one row and returns the key the engine gave it.
    QVariant append(const Assignments& values);
    // Updates the rows matching every condition (a null value means IS NULL).
    int update(const Assignments& values, const Assignments& where);
    int remove(const Assignments& where);

    // The conditions that identify a row read from this table: its primary
    // key, or every column when the table has none.
    Assignments keyOf(const Record& row) const;

private:
    const ColumnInfo& column(const QString& name) const;
    QString whereClause(const Assignments& where, int firstParameter) const;
    Query& statement(const QString& sql);
    Query& runInsert(const Assignments& values);
    void bindConditions(Query& query, const Assignments& where, int firstParameter) const;
    QString defaultOrder() const;

    Connection* connection_;
    ConnectionUse use_;
    TableInfo info_;
    QHash<QString, std::shared_ptr<Query>> statements_;
};

}  // namespace zelvar::store

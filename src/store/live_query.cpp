/*
 * Pairs a query with a Table for the same table and caches the row last fetched, so post can write
 * changes back to it. open and next refresh that cache. post turns it into match conditions
 * through identity and hands them to Table::update.
 */
#include "store/live_query.h"

#include "store/error.h"

namespace zelvar::store {

LiveQuery::LiveQuery(Connection& connection, const QString& table, const QString& sql)
    : query_(connection, sql), table_(connection, table) {}

bool LiveQuery::open() {
    query_.exec();
    return next();
}

bool LiveQuery::next() {
    // Past the last row, current_ becomes an empty Record, which hasRow reports as false.
    current_ = query_.next() ? query_.record() : Record();
    return hasRow();
}

Assignments LiveQuery::identity() const {
    const QStringList key = table_.info().primaryKey();
    // With no primary key, or with a key column missing from the selected row, the row is matched
    // on every selected column that exists in the table.
    bool keyRead = !key.isEmpty();
    for (const QString& name : key)
        keyRead = keyRead && current_.contains(name);
    Assignments conditions;
    if (keyRead) {
        for (const QString& name : key)
            conditions.append({name, current_.value(name)});
        return conditions;
    }
    const QSqlRecord& row = current_.qtRecord();
    for (int i = 0; i < row.count(); ++i) {
        if (table_.info().column(row.fieldName(i)))
            conditions.append({row.fieldName(i), row.value(i)});
    }
    return conditions;
}

int LiveQuery::post(const Assignments& changes) {
    if (!hasRow())
        throw DbError(ErrorKind::Data, QStringLiteral("nenhum registro corrente em %1").arg(table_.info().name()));
    return table_.update(changes, identity());
}

}  // namespace zelvar::store

/*
 * Builds and runs SQL for one table from lists of column names and values. Each name is checked
 * against the table's catalogue entry, texts are cut to their column's width, and statements are
 * cached by their text so each is prepared once. Markers are named :p0, :p1 and so on; an update
 * numbers its SET values first and its conditions after them, so the two lists share one
 * numbering. The ConnectionUse member keeps the connection counted as in use for the table's
 * lifetime.
 */
#include "store/table.h"

#include "store/error.h"
#include "store/query.h"
#include "store/text_width.h"

namespace zelvar::store {

Table::Table(Connection& connection, const QString& name)
    : connection_(&connection), use_(connection), info_(connection.table(name)) {}

Table::~Table() = default;

const ColumnInfo& Table::column(const QString& name) const {
    const ColumnInfo* found = info_.column(name);
    if (!found)
        throw DbError(ErrorKind::Data,
                      QStringLiteral("campo %1 não existe na tabela %2").arg(name, info_.name()));
    return *found;
}

QVariant Table::fit(const QString& name, const QVariant& value) const {
    const ColumnInfo& c = column(name);
    // Only non-null QString values in a column with a declared width are cut; numbers and dates
    // pass through unchanged.
    if (c.width > 0 && !value.isNull() && value.typeId() == QMetaType::QString)
        return cutToWidth(value.toString(), c.width);
    return value;
}

QString Table::defaultOrder() const {
    const QStringList key = info_.primaryKey();
    // Without a primary key the order falls back to the first column; a key of A and B orders by
    // "A, B".
    return key.isEmpty() ? info_.columns().first().name : key.join(QStringLiteral(", "));
}

Query& Table::statement(const QString& sql) {
    // Statements are cached by their full SQL text, so a different column list gives a new
    // prepared statement; the shared_ptr keeps each Query at one address while the hash grows.
    auto found = statements_.find(sql);
    if (found == statements_.end())
        found = statements_.insert(sql, std::make_shared<Query>(*connection_, sql));
    return **found;
}

QString Table::whereClause(const Assignments& where, int firstParameter) const {
    QStringList conditions;
    int n = firstParameter;
    for (const auto& [name, value] : where) {
        const ColumnInfo& c = column(name);
        // A null value writes IS NULL and still uses up a number without a marker, and
        // bindConditions skips the same number. For example, conditions (A = null, B = 5) starting
        // at 0 give "A IS NULL AND B = :p1".
        if (value.isNull())
            conditions << QStringLiteral("%1 IS NULL").arg(c.name);
        else if (c.text)
            conditions << connection_->dialect().exactEquals(c.name, QStringLiteral("p%1").arg(n));
        else
            conditions << QStringLiteral("%1 = :p%2").arg(c.name).arg(n);
        ++n;
    }
    return conditions.isEmpty() ? QString()
                                : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

void Table::bindConditions(Query& query, const Assignments& where, int firstParameter) const {
    int n = firstParameter;
    for (const auto& [name, value] : where) {
        // A condition looks for the value as given: cutting it would match
        // the row that holds its prefix. A null one is written as IS NULL.
        if (!value.isNull())
            query.bind(QStringLiteral("p%1").arg(n), value);
        ++n;
    }
}

std::optional<Record> Table::first(const QString& orderBy) {
    Query& query = statement(
        connection_->dialect().selectFirst(info_.name(), orderBy.isEmpty() ? defaultOrder() : orderBy));
    query.exec();
    if (!query.next())
        return std::nullopt;
    return query.record();
}

std::optional<Record> Table::locate(const QString& name, const QVariant& value) {
    const Assignments where{{name, value}};
    // The condition is written into the SQL, so a null and a non-null value for one column cache
    // as two separate statements.
    Query& query = statement(QStringLiteral("SELECT * FROM %1%2 ORDER BY %3")
                                 .arg(info_.name(), whereClause(where, 0), defaultOrder()));
    bindConditions(query, where, 0);
    query.exec();
    if (!query.next())
        return std::nullopt;
    return query.record();
}

Query& Table::runInsert(const Assignments& values) {
    QStringList names;
    QStringList markers;
    for (int i = 0; i < values.size(); ++i) {
        names << column(values.at(i).first).name;
        markers << QStringLiteral(":p%1").arg(i);
    }
    Query& query = statement(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(info_.name(), names.join(QStringLiteral(", ")), markers.join(QStringLiteral(", "))));
    QVariantList fitted;
    for (int i = 0; i < values.size(); ++i) {
        fitted << fit(values.at(i).first, values.at(i).second);
        // fitted keeps the cut values, so a simulated insert records exactly what was bound.
        query.bind(QStringLiteral("p%1").arg(i), fitted.last());
    }
    query.exec();
    // On a connection that only simulates its writes, the inserted columns and fitted values are
    // also handed to the connection.
    if (connection_->simulatesWrites())
        connection_->noteSimulatedInsert(info_.name(), names, fitted);
    return query;
}

void Table::insert(const Assignments& values) {
    runInsert(values);
}

QVariant Table::append(const Assignments& values) {
    // The key is read from the same cached Query right after its exec.
    return runInsert(values).lastInsertId();
}

int Table::update(const Assignments& values, const Assignments& where) {
    QStringList sets;
    for (int i = 0; i < values.size(); ++i)
        sets << QStringLiteral("%1 = :p%2").arg(column(values.at(i).first).name).arg(i);
    Query& query = statement(QStringLiteral("UPDATE %1 SET %2%3")
                                 .arg(info_.name(), sets.join(QStringLiteral(", ")),
                                      whereClause(where, static_cast<int>(values.size()))));
    for (int i = 0; i < values.size(); ++i)
        query.bind(QStringLiteral("p%1").arg(i), fit(values.at(i).first, values.at(i).second));
    bindConditions(query, where, static_cast<int>(values.size()));
    query.exec();
    return query.rowsAffected();
}

int Table::remove(const Assignments& where) {
    // An empty condition list writes no WHERE clause, so every row is deleted.
    Query& query = statement(QStringLiteral("DELETE FROM %1%2").arg(info_.name(), whereClause(where, 0)));
    bindConditions(query, where, 0);
    query.exec();
    return query.rowsAffected();
}

Assignments Table::keyOf(const Record& row) const {
    QStringList key = info_.primaryKey();
    // With no primary key, every column's value identifies the row, and a null one becomes IS NULL
    // when the conditions are used in update or remove.
    if (key.isEmpty()) {
        for (const ColumnInfo& c : info_.columns())
            key << c.name;
    }
    Assignments conditions;
    for (const QString& name : key)
        conditions.append({name, row.value(name)});
    return conditions;
}

}  // namespace zelvar::store

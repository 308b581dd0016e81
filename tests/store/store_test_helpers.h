#pragma once

#include <QList>
#include <QString>
#include <QVariantHash>

#include "store/connection.h"
#include "store/query.h"

namespace zelvar::test {

// Runs one statement.
inline void run(store::Connection& connection, const QString& sql, const QVariantHash& values = {}) {
    store::Query::execute(connection, sql, values);
}

// The integers of the first column of every row a query returns.
inline QList<qint64> integers(store::Connection& connection, const QString& sql, const QVariantHash& values = {}) {
    store::Query query(connection, sql);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        query.bind(it.key(), it.value());
    query.exec();
    QList<qint64> result;
    while (query.next())
        result.append(store::asInteger(query.record().qtRecord().value(0)));
    return result;
}

// The value of one column of the row with that ID.
inline QVariant valueOf(store::Connection& connection, const QString& table, const QString& column, qint64 id) {
    store::Query query(connection, QStringLiteral("SELECT %1 FROM %2 WHERE ID = :ID").arg(column, table));
    query.bind(QStringLiteral("ID"), id).exec();
    if (!query.next())
        return QStringLiteral("<no row %1 in %2>").arg(id).arg(table);
    return query.value(column);
}

}  // namespace zelvar::test

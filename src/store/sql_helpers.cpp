/*
 * Runs SQL straight on the connection's Qt database in one of three ways: a plain exec, a rewrite
 * that writes texts in as literals, or positional binding. Any engine error is thrown as the
 * connection's failure.
 */
#include "store/sql_helpers.h"

#include <QSqlError>

#include "store/connection.h"
#include "store/error.h"
#include "store/text_literals.h"

namespace zelvar::store {

QSqlQuery runRaw(Connection& connection, const QString& sql, const QVariantList& values) {
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    bool ok = false;
    // With no values the statement runs unprepared, so it is sent exactly as given.
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else if (connection.dialect().writesTextAsLiterals()) {
        const LiteralSql literal = withTextLiterals(
            connection.dialect(), sql, true, [&](int position) { return values.value(position); },
            [](int) { return QStringLiteral("?"); });
        ok = query.prepare(literal.text);
        for (int position : literal.bound)
            query.addBindValue(values.value(position));
        // A failed prepare skips exec, and either failure reaches the throw below with the
        // caller's original sql.
        ok = ok && query.exec();
    } else {
        ok = query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = ok && query.exec();
    }
    if (!ok)
        throw connection.failure(query.lastError(), sql);
    return query;
}

}  // namespace zelvar::store

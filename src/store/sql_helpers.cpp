#include "store/sql_helpers.h"

#include <QSqlError>

#include "store/error.h"

namespace zelvar::store {

QSqlQuery runRaw(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = ok && query.exec();
    }
    if (!ok)
        throw DbError(ErrorKind::Statement, query.lastError().text(), sql);
    return query;
}

}  // namespace zelvar::store

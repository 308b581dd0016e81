#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace zelvar::store {

// Runs a statement directly on a Qt connection, positional values bound in
// order. For the layer's own use while a connection is being set up, where a
// Query would take part in the connection's use count. Throws DbError(Statement).
QSqlQuery runRaw(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});

}  // namespace zelvar::store

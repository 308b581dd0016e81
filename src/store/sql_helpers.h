#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace zelvar::store {

class Connection;

// Runs a statement directly on the open connection's Qt connection,
// positional values bound in order (texts as literals where the dialect
// writes them so), without the statement hook. For the
// layer's own use while a connection is being set up or its catalogue read,
// where a Query would take part in the connection's use count. Throws the
// connection's failure() for the engine's error.
QSqlQuery runRaw(Connection& connection, const QString& sql, const QVariantList& values = {});

}  // namespace zelvar::store

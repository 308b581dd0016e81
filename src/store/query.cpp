#include "store/query.h"

#include <QSqlError>

#include "store/error.h"
#include "store/markers.h"

namespace zelvar::store {

Query::Query(Connection& connection, const QString& sql) : connection_(&connection) {
    connection_->acquire();
    query_ = QSqlQuery(connection_->database());
    query_.setForwardOnly(true);
    setSql(sql);
}

Query::~Query() {
    query_ = QSqlQuery();
    connection_->release();
}

void Query::setSql(const QString& sql) {
    sql_ = sql;
    values_.clear();
    prepared_ = false;
    query_.finish();
    translate();
}

// Rewrites ":Name" markers outside quoted text into "?" and remembers the order.
void Query::translate() {
    MarkedSql marked = replaceMarkers(sql_, false, [](int) { return QStringLiteral("?"); });
    positionalSql_ = std::move(marked.text);
    positionalNames_ = std::move(marked.names);
}

QStringList Query::parameterNames() const {
    QStringList names;
    for (const QString& name : positionalNames_) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

Query& Query::bind(const QString& name, const QVariant& value) {
    QString key = name.startsWith(u':') ? name.mid(1) : name;
    values_.insert(key.toLower(), connection_->dialect().toBindValue(value));
    return *this;
}

Query& Query::exec() {
    current_ = Record();
    connection_->beforeStatement(sql_);
    bool ok = false;
    if (positionalNames_.isEmpty()) {
        ok = query_.exec(positionalSql_);
    } else {
        if (!prepared_) {
            if (!query_.prepare(positionalSql_))
                throw connection_->failure(query_.lastError(), sql_);
            prepared_ = true;
        }
        for (int i = 0; i < positionalNames_.size(); ++i) {
            const auto found = values_.constFind(positionalNames_.at(i));
            if (found == values_.constEnd()) {
                throw connection_->error(ErrorKind::Data,
                                         QStringLiteral("parâmetro %1 sem valor").arg(positionalNames_.at(i)),
                                         sql_);
            }
            query_.bindValue(i, *found);
        }
        ok = query_.exec();
    }
    if (!ok) {
        // Only the engine's own word makes a failed statement a lost
        // connection: Qt's SQLite driver types refused statements as
        // connection errors too.
        throw connection_->failure(query_.lastError(), sql_);
    }
    return *this;
}

bool Query::next() {
    if (query_.next()) {
        current_ = Record(connection_->dialect().fetched(query_.record()));
        return true;
    }
    current_ = Record();
    const QSqlError error = query_.lastError();
    if (error.isValid())
        throw connection_->failure(error, sql_);
    return false;
}

int Query::execute(Connection& connection, const QString& sql, const QVariantHash& values) {
    Query query(connection, sql);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        query.bind(it.key(), it.value());
    query.exec();
    return query.rowsAffected();
}

}  // namespace zelvar::store

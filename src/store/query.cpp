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
    preparedMarkers_ = QStringList(positionalNames_.size(), QStringLiteral("?"));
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

// The bound values in marker order. Throws DbError(Data) for a marker
// without a value.
QVariantList Query::positionalValues() const {
    QVariantList values;
    values.reserve(positionalNames_.size());
    for (const QString& name : positionalNames_) {
        const auto found = values_.constFind(name);
        if (found == values_.constEnd())
            throw connection_->error(ErrorKind::Data, QStringLiteral("parâmetro %1 sem valor").arg(name),
                                     sql_);
        values << *found;
    }
    return values;
}

// Prepares the statement unless it is ready for these values: the markers
// the dialect wants for them are those prepared, and no transaction ended
// since the last run where the engine ties a statement to its transaction.
void Query::prepareFor(const QVariantList& values) {
    const Dialect& dialect = connection_->dialect();
    QStringList markers;
    markers.reserve(values.size());
    for (const QVariant& value : values)
        markers << dialect.parameterMarker(value);
    const bool stale =
        !dialect.statementsOutliveTransactions() && preparedBeforeEnd_ != connection_->transactionsEnded();
    if (prepared_ && !stale && markers == preparedMarkers_)
        return;
    if (markers != preparedMarkers_) {
        positionalSql_ =
            replaceMarkers(sql_, false, [&markers](int position) { return markers.at(position); }).text;
        preparedMarkers_ = markers;
    }
    prepared_ = false;
    if (!query_.prepare(positionalSql_))
        throw connection_->failure(query_.lastError(), sql_);
    prepared_ = true;
}

Query& Query::exec() {
    current_ = Record();
    connection_->beforeStatement(sql_);
    bool ok = false;
    if (positionalNames_.isEmpty()) {
        ok = query_.exec(positionalSql_);
    } else {
        const QVariantList values = positionalValues();
        prepareFor(values);
        for (int i = 0; i < values.size(); ++i)
            query_.bindValue(i, values.at(i));
        ok = query_.exec();
        preparedBeforeEnd_ = connection_->transactionsEnded();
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

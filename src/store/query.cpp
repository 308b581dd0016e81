#include "store/query.h"

#include <QSqlError>

#include "store/error.h"
#include "store/markers.h"
#include "store/text_literals.h"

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
    preparedSql_ = QString();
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
    const bool ok = positionalNames_.isEmpty() ? query_.exec(positionalSql_) : execBound();
    if (!ok) {
        // Only the engine's own word makes a failed statement a lost
        // connection: Qt's SQLite driver types refused statements as
        // connection errors too.
        throw connection_->failure(query_.lastError(), sql_);
    }
    return *this;
}

QVariantList Query::markerValues() const {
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

// Prepares the text once for all executions; a dialect that writes texts
// into it prepares it anew whenever the text changes.
bool Query::execBound() {
    const QVariantList values = markerValues();
    const Dialect& dialect = connection_->dialect();
    if (!dialect.writesTextAsLiterals()) {
        prepare(positionalSql_);
        for (int i = 0; i < values.size(); ++i)
            query_.bindValue(i, values.at(i));
        return query_.exec();
    }
    const LiteralSql literal = withTextLiterals(
        dialect, sql_, false, [&](int position) { return values.at(position); },
        [](int) { return QStringLiteral("?"); });
    prepare(literal.text);
    for (int i = 0; i < literal.bound.size(); ++i)
        query_.bindValue(i, values.at(literal.bound.at(i)));
    return query_.exec();
}

void Query::prepare(const QString& text) {
    if (!preparedSql_.isNull() && preparedSql_ == text)
        return;
    preparedSql_.clear();
    if (!query_.prepare(text))
        throw connection_->failure(query_.lastError(), sql_);
    preparedSql_ = text;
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

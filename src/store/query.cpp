#include "store/query.h"

#include <QSqlError>

#include "store/error.h"

namespace zelvar::store {

namespace {

bool startsName(QChar c) { return c.isLetter() || c == u'_'; }
bool continuesName(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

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
    positionalSql_.clear();
    positionalNames_.clear();
    const qsizetype n = sql_.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql_.at(i);
        if (c == u'\'' || c == u'"' || c == u'`') {
            const qsizetype close = sql_.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            positionalSql_ += QStringView(sql_).mid(i, end - i);
            i = end;
        } else if (c == u':' && i + 1 < n && startsName(sql_.at(i + 1)) && (i == 0 || sql_.at(i - 1) != u':')) {
            qsizetype end = i + 1;
            while (end < n && continuesName(sql_.at(end)))
                ++end;
            positionalNames_.append(sql_.mid(i + 1, end - i - 1).toLower());
            positionalSql_ += u'?';
            i = end;
        } else {
            positionalSql_ += c;
            ++i;
        }
    }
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
    connection_->beforeStatement(sql_);
    bool ok = false;
    if (positionalNames_.isEmpty()) {
        ok = query_.exec(positionalSql_);
    } else {
        if (!prepared_) {
            if (!query_.prepare(positionalSql_))
                throw DbError(ErrorKind::Statement, query_.lastError().text(), sql_);
            prepared_ = true;
        }
        for (int i = 0; i < positionalNames_.size(); ++i) {
            const auto found = values_.constFind(positionalNames_.at(i));
            if (found == values_.constEnd()) {
                throw DbError(ErrorKind::Data,
                              QStringLiteral("parâmetro %1 sem valor").arg(positionalNames_.at(i)), sql_);
            }
            query_.bindValue(i, *found);
        }
        ok = query_.exec();
    }
    if (!ok) {
        const QSqlError error = query_.lastError();
        const ErrorKind kind = error.type() == QSqlError::ConnectionError ? ErrorKind::Connection
                                                                          : ErrorKind::Statement;
        throw DbError(kind, error.text(), sql_);
    }
    return *this;
}

bool Query::next() {
    if (query_.next())
        return true;
    const QSqlError error = query_.lastError();
    if (error.isValid())
        throw DbError(ErrorKind::Statement, error.text(), sql_);
    return false;
}

Record Query::record() const { return Record(query_.record()); }

int Query::execute(Connection& connection, const QString& sql, const QVariantHash& values) {
    Query query(connection, sql);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        query.bind(it.key(), it.value());
    query.exec();
    return query.rowsAffected();
}

}  // namespace zelvar::store

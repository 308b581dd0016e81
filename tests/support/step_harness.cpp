#include "support/step_harness.h"

#include "store/odbc/odbc_dialect.h"
#include "store/query.h"

namespace zelvar::test {

void insert(store::Connection& connection, const QString& table, const store::Assignments& values) {
    store::Table(connection, table).insert(values);
}

QList<store::Record> rows(store::Connection& connection, const QString& sql, const QVariantHash& values) {
    store::Query query(connection, sql);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        query.bind(it.key(), it.value());
    query.exec();
    QList<store::Record> result;
    while (query.next())
        result << query.record();
    return result;
}

QList<store::Record> rowsOf(store::Connection& connection, const QString& table, const QString& orderBy) {
    return rows(connection, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, orderBy));
}

void widenTextColumn(store::Connection& connection, const QString& table, const QString& column, int width) {
    const store::ConnectionUse use(connection);
    const QString driver = connection.dialect().name();
    QString statement;
    const auto* odbc = dynamic_cast<const store::OdbcDialect*>(&connection.dialect());
    if (driver == u"MYSQL" || (odbc && odbc->server() == store::OdbcDialect::Server::MariaDb))
        statement = QStringLiteral("ALTER TABLE %1 MODIFY %2 VARCHAR(%3)");
    else if (odbc)
        statement = QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 VARCHAR(%3)");
    else if (driver == u"INTERBASE")
        statement = QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE VARCHAR(%3)");
    else
        return;  // SQLite keeps any text whole
    store::Query::execute(connection, statement.arg(table, column).arg(width));
    connection.forgetCatalogue();
}

void StepTest::freshDatabases() {
    scratch_.reset();
    scratch_.emplace(GetParam(), ScratchDatabases::Schema::Installation);
}

void StepTest::runStep(sync::Step& step, store::Databases& databases) {
    sync::StepContext context{
        databases,    NFECF, ManterOS, clock, [this](const QString& text) { notes << text; },
        std::nullopt, {},    {}};
    step.run(context);
}

}  // namespace zelvar::test

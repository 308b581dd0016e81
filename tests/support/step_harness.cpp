#include "support/step_harness.h"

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

#include "export_fixture.h"

#include <QSqlRecord>

#include "store/query.h"
#include "store/table.h"

namespace zelvar::exporting::testing {

void StatementLog::attach(store::Connection& connection) {
    connection.setStatementHook([this](const QString& sql) {
        const int index = static_cast<int>(statements.size());
        statements << sql;
        if (failWhen && failWhen(sql, index))
            throw store::DbError(store::ErrorKind::Statement, QStringLiteral("falha simulada"), sql);
    });
}

int StatementLog::count(const QString& startingWith) const {
    int n = 0;
    for (const QString& sql : statements) {
        if (sql.trimmed().startsWith(startingWith, Qt::CaseInsensitive))
            ++n;
    }
    return n;
}

void ExportTest::SetUp() { scratch_.emplace(GetParam(), test::ScratchDatabases::Schema::Installation); }

void ExportTest::TearDown() { scratch_.reset(); }

void ExportTest::runStep(sync::Step& step) {
    sync::StepContext context{db(), NFECF, ManterOS, clock, [this](const QString& text) { notes << text; },
                             std::nullopt};
    step.run(context);
}

void ExportTest::run(store::Connection& connection, const QString& sql, const QVariantHash& values) {
    store::Query::execute(connection, sql, values);
}

void ExportTest::insert(store::Connection& connection, const QString& table, const QVariantHash& values) {
    store::Assignments assignments;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        assignments.append({it.key(), it.value()});
    store::Table(connection, table).insert(assignments);
}

QList<store::Record> ExportTest::rows(store::Connection& connection, const QString& sql, const QVariantHash& values) {
    store::Query query(connection, sql);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        query.bind(it.key(), it.value());
    query.exec();
    QList<store::Record> result;
    while (query.next())
        result << query.record();
    return result;
}

QVariant ExportTest::scalar(store::Connection& connection, const QString& sql, const QVariantHash& values) {
    const QList<store::Record> found = rows(connection, sql, values);
    return found.isEmpty() ? QVariant() : found.first().qtRecord().value(0);
}

QStringList ExportTest::snapshot(store::Connection& connection, const QString& table) {
    QStringList lines;
    for (const store::Record& row : rows(connection, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table))) {
        QStringList values;
        for (int i = 0; i < row.qtRecord().count(); ++i) {
            const QVariant value = row.qtRecord().value(i);
            values << (value.isNull() ? QStringLiteral("<null>") : store::asText(value));
        }
        lines << values.join(u'|');
    }
    return lines;
}

QDateTime at(int hour, int minute, int second) { return QDateTime(QDate(2026, 3, 12), QTime(hour, minute, second)); }

}  // namespace zelvar::exporting::testing

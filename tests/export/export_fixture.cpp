/*
 * Implements the ExportTest helpers the product tests use: running one statement, reading a single
 * value, dumping a table as comparable text, and building a timestamp on the fixture's fixed day.
 * Each helper works through the store layer on whichever connection it is given.
 */
#include "export_fixture.h"

#include <QSqlRecord>

#include "store/query.h"

namespace zelvar::exporting::testing {

void ExportTest::run(store::Connection& connection, const QString& sql, const QVariantHash& values) {
    store::Query::execute(connection, sql, values);
}

QVariant ExportTest::scalar(store::Connection& connection, const QString& sql, const QVariantHash& values) {
    const QList<store::Record> found = rows(connection, sql, values);
    // Only the first column of the first row is returned. Extra rows or columns are ignored, and
    // an empty result gives a null QVariant.
    return found.isEmpty() ? QVariant() : found.first().qtRecord().value(0);
}

QStringList ExportTest::snapshot(store::Connection& connection, const QString& table) {
    QStringList lines;
    for (const store::Record& row : test::rowsOf(connection, table)) {
        QStringList values;
        for (int i = 0; i < row.qtRecord().count(); ++i) {
            const QVariant value = row.qtRecord().value(i);
            // Nulls are written as "<null>" so that they differ from empty text in the joined
            // line.
            values << (value.isNull() ? QStringLiteral("<null>") : store::asText(value));
        }
        lines << values.join(u'|');
    }
    return lines;
}

QDateTime at(int hour, int minute, int second) {
    // All timestamps share one day, so tests compare stamps by time alone. Minute and second
    // default to 0.
    return QDateTime(QDate(2026, 3, 12), QTime(hour, minute, second));
}

}  // namespace zelvar::exporting::testing

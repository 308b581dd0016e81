#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>

#include "store/error.h"
#include "store/record.h"
#include "support/statement_log.h"
#include "support/step_harness.h"

namespace zelvar::exporting::testing {

using test::insert;
using test::rows;
using test::StatementLog;

// A back-office date and time on the fixture's day (12/03/2026).
QDateTime at(int hour, int minute = 0, int second = 0);

// Fresh installation databases (empty tables) of one engine, a fake clock at
// 09:00 of the fixture's day and helpers to write back-office rows, run a
// step as the cycle does and read rows back.
class ExportTest : public test::StepTest {
protected:
    ExportTest() : StepTest(at(9)) {}
    void SetUp() override { freshDatabases(); }
    void TearDown() override { dropDatabases(); }

    store::Connection& backOffice() { return db().confeccao; }
    store::Connection& pointOfSale() { return db().paf; }
    store::Connection& counter() { return db().balcao; }

    // Runs one statement on a connection.
    void run(store::Connection& connection, const QString& sql, const QVariantHash& values = {});
    // The single value of a query (null when it has no row).
    QVariant scalar(store::Connection& connection, const QString& sql, const QVariantHash& values = {});
    // Every row of a table as text, ordered by its first column: for
    // comparing a table before and after a run.
    QStringList snapshot(store::Connection& connection, const QString& table);
};

}  // namespace zelvar::exporting::testing

#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <functional>
#include <optional>

#include "sync/clock.h"
#include "sync/step.h"
#include "store/error.h"
#include "store/record.h"
#include "support/scratch_databases.h"

namespace zelvar::exporting::testing {

// A clock the test sets, and that moves by step seconds at every reading, so
// that a step can be made to last a given time.
class FakeClock final : public sync::Clock {
public:
    QDateTime now() const override {
        const QDateTime current = time;
        time = time.addSecs(step);
        return current;
    }
    mutable QDateTime time{QDate(2026, 3, 12), QTime(9, 0, 0)};
    qint64 step = 0;
};

// Counts the statements a connection sends and can make one of them fail, as
// the engine refusing it would.
struct StatementLog {
    QStringList statements;
    // When set, the statement for which it returns true fails.
    std::function<bool(const QString& sql, int index)> failWhen;

    void attach(store::Connection& connection);
    int count(const QString& startingWith) const;
};

// Fresh installation databases (empty tables) of one engine, a fake clock
// and helpers to write back-office rows, run a step as the cycle does and
// read rows back.
class ExportTest : public ::testing::TestWithParam<test::Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    store::Databases& db() { return scratch_->databases(); }
    store::Connection& backOffice() { return db().confeccao; }
    store::Connection& pointOfSale() { return db().paf; }
    store::Connection& counter() { return db().balcao; }

    // Runs a step as the cycle does (installation number NFECF); throws what
    // the step throws. The step's notes are kept in notes.
    void runStep(sync::Step& step);

    // Runs one statement on a connection.
    void run(store::Connection& connection, const QString& sql, const QVariantHash& values = {});
    // Inserts one row into a table.
    void insert(store::Connection& connection, const QString& table, const QVariantHash& values);
    // The rows of a query, in its order.
    QList<store::Record> rows(store::Connection& connection, const QString& sql, const QVariantHash& values = {});
    // The single value of a query (null when it has no row).
    QVariant scalar(store::Connection& connection, const QString& sql, const QVariantHash& values = {});
    // Every row of a table as text, ordered by its first column: for
    // comparing a table before and after a run.
    QStringList snapshot(store::Connection& connection, const QString& table);

    FakeClock clock;
    std::int32_t NFECF = 0;
    QString ManterOS = QStringLiteral("Não");
    QStringList notes;

private:
    std::optional<test::ScratchDatabases> scratch_;
};

// A back-office date and time on the fixture's day (12/03/2026).
QDateTime at(int hour, int minute = 0, int second = 0);

}  // namespace zelvar::exporting::testing

#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <concepts>
#include <cstdint>
#include <optional>

#include "store/record.h"
#include "store/table.h"
#include "support/fake_clock.h"
#include "support/scratch_databases.h"
#include "sync/step.h"

namespace zelvar::test {

// Inserts one row with the assigned columns only, texts cut to their
// columns' widths as the steps write them.
void insert(store::Connection& connection, const QString& table, const store::Assignments& values);
// The same from a hash, its columns in no particular order. (A template, so
// that a braced list of columns is never taken for a hash.)
template <std::same_as<QVariantHash> Hash>
void insert(store::Connection& connection, const QString& table, const Hash& values) {
    store::Assignments assignments;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        assignments.append({it.key(), it.value()});
    insert(connection, table, assignments);
}

// The rows of a statement with named values, in its order; none for a
// statement that returns none.
QList<store::Record> rows(store::Connection& connection, const QString& sql, const QVariantHash& values = {});
// Every row of a table, ordered by orderBy (by default its first column).
QList<store::Record> rowsOf(store::Connection& connection, const QString& table,
                            const QString& orderBy = QStringLiteral("1"));

// Lets a text column hold width characters, where the engine holds a column
// to its width.
void widenTextColumn(store::Connection& connection, const QString& table, const QString& column, int width);

// Base of step suites parameterized over Engine: scratch installation
// databases (with the installation's tables), a fake clock, and the cycle's
// way of running a step over them. Instantiate with
// ZELVAR_INSTANTIATE_FOR_ENGINES(Suite).
class StepTest : public testing::TestWithParam<Engine> {
public:
    // Fresh databases in place of any before.
    void freshDatabases();
    void dropDatabases() { scratch_.reset(); }
    store::Databases& db() { return scratch_->databases(); }
    Engine engine() const { return GetParam(); }

    // Runs a step as the cycle does, over db() or other databases, with
    // NFECF, ManterOS and the clock; throws what the step throws. The step's
    // notes are added to notes.
    void runStep(sync::Step& step) { runStep(step, db()); }
    void runStep(sync::Step& step, store::Databases& databases);

    FakeClock clock;
    std::int32_t NFECF = 0;
    QString ManterOS = QStringLiteral("Não");
    QStringList notes;

protected:
    explicit StepTest(const QDateTime& start) : clock(start) {}

private:
    std::optional<ScratchDatabases> scratch_;
};

}  // namespace zelvar::test

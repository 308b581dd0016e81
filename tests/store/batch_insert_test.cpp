// Rows written by the batch inserter: when they go, in what statement, and
// what a failure half-way leaves behind.
#include "store/batch_insert.h"

#include <gtest/gtest.h>

#include "store/error.h"
#include "store/transaction.h"
#include "store_test_helpers.h"
#include "support/engines.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

using store::BatchInsert;

class BatchInsertTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        run(db(), QStringLiteral("CREATE TABLE Lote (ID INTEGER NOT NULL PRIMARY KEY, Tipo CHAR(1), "
                                 "Nome VARCHAR(5))"));
        db().setStatementHook([this](const QString& sql) { statements_ << sql; });
    }

    store::Connection& db() { return scratch().paf(); }

    // ID then Nome bound, Tipo the constant 'S' between them.
    BatchInsert makeInsert(BatchInsert::Sending sending) {
        return BatchInsert(db(), QStringLiteral("Lote"),
                           {{QStringLiteral("ID"), {}},
                            {QStringLiteral("Tipo"), QStringLiteral("'S'")},
                            {QStringLiteral("Nome"), {}}},
                           sending);
    }

    qint64 rowCount() { return integers(db(), QStringLiteral("SELECT COUNT(*) FROM Lote")).value(0); }

    QStringList inserts() const { return statements_.filter(QStringLiteral("INSERT INTO Lote")); }

    QStringList statements_;
};

// 2 bound columns: 1000 rows a statement, so 1203 rows take two.
constexpr int kRows = 1203;

QString nameOf(int row) {
    return QStringLiteral("ção%1").arg(row);
}

TEST_P(BatchInsertTest, RowsWaitForFlushAndGoWithTheConstantInItsPlaceAndTextsCutInCharacters) {
    BatchInsert insert = makeInsert(BatchInsert::Sending::AtFlush);
    for (int row = 0; row < kRows; ++row)
        insert.add({7919 * (row + 1) % 100003, nameOf(row)});
    EXPECT_EQ(insert.size(), kRows);
    EXPECT_EQ(rowCount(), 0) << "nothing goes before the flush";
    insert.flush();
    EXPECT_EQ(insert.size(), 0);
    EXPECT_EQ(rowCount(), kRows);
    ASSERT_EQ(inserts().size(), 2);
    EXPECT_TRUE(
        inserts().at(0).startsWith(QStringLiteral("INSERT INTO Lote(ID, Tipo, Nome) VALUES(?, 'S', ?), (?")))
        << inserts().at(0).left(80).toStdString();
    EXPECT_EQ(inserts().at(1).count(u'('), 1 + (kRows - 1000));
    for (int row : {0, 999, 1000, kRows - 1}) {
        const qint64 id = 7919 * (row + 1) % 100003;
        EXPECT_EQ(valueOf(db(), QStringLiteral("Lote"), QStringLiteral("Nome"), id).toString(),
                  nameOf(row).left(5))
            << row;
        EXPECT_EQ(valueOf(db(), QStringLiteral("Lote"), QStringLiteral("Tipo"), id).toString(),
                  QStringLiteral("S"));
    }
}

TEST_P(BatchInsertTest, ClearForgetsTheWaitingRowsAndAWrongCountIsRefused) {
    BatchInsert insert = makeInsert(BatchInsert::Sending::AtFlush);
    insert.add({11, QStringLiteral("a")});
    insert.add({13, QStringLiteral("b")});
    insert.clear();
    insert.add({17, QStringLiteral("c")});
    EXPECT_THROW(insert.add({19}), store::DbError);
    insert.flush();
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT ID FROM Lote")), QList<qint64>{17});
}

TEST_P(BatchInsertTest, SentWhenFullAStatementGoesAsSoonAsItHoldsItsRows) {
    if (store::BulkLoad::available(db(), QStringLiteral("Lote")))
        GTEST_SKIP() << "the rows gather for a bulk load instead (see the bulk load's tests)";
    BatchInsert insert = makeInsert(BatchInsert::Sending::WhenFull);
    for (int row = 0; row < kRows; ++row)
        insert.add({row + 1, nameOf(row)});
    EXPECT_EQ(rowCount(), 1000);
    EXPECT_EQ(insert.size(), kRows - 1000);
    insert.flush();
    EXPECT_EQ(rowCount(), kRows);
}

// A refused second statement fails the flush; the first statement's rows go
// with the caller's rolled-back transaction, and nothing waits to be sent
// twice.
TEST_P(BatchInsertTest, AFailureHalfWayLeavesOnlyWhatTheTransactionKeeps) {
    run(db(), QStringLiteral("INSERT INTO Lote (ID, Tipo, Nome) VALUES (1100, 'X', 'x')"));
    BatchInsert insert = makeInsert(BatchInsert::Sending::AtFlush);
    {
        store::Transaction transaction(db());
        for (int row = 0; row < kRows; ++row)
            insert.add({row + 1, nameOf(row)});
        EXPECT_THROW(insert.flush(), store::DbError);
        EXPECT_EQ(insert.size(), 0);
    }
    EXPECT_EQ(rowCount(), 1);
    insert.flush();
    EXPECT_EQ(rowCount(), 1);
}

// Rows loaded at flush wait for it like any others, then go in one bulk load
// where the engine has one (a file kept from one flush to the next), by
// statement elsewhere; a load the engine takes only in part fails the flush,
// and the caller's rolled-back transaction takes the rows loaded with it.
TEST_P(BatchInsertTest, LoadedAtFlushRowsGoInOneLoadPerFlushWhereTheEngineHasALoader) {
    const bool loads = store::BulkLoad::available(db(), QStringLiteral("Lote"));
    const auto loadsSent = [this] {
        QStringList sent = statements_.filter(QStringLiteral("LOAD DATA"));
        return static_cast<int>(sent.filter(QStringLiteral("(")).size());
    };
    BatchInsert insert = makeInsert(BatchInsert::Sending::LoadedAtFlush);
    for (int flush = 1; flush <= 2; ++flush) {
        for (int row = 0; row < 3; ++row)
            insert.add({flush * 100 + row * 7, QString(nameOf(row) + QStringLiteral("\t\\x"))});
        EXPECT_EQ(rowCount(), 3 * (flush - 1)) << "nothing goes before the flush";
        insert.flush();
        EXPECT_EQ(rowCount(), 3 * flush);
        EXPECT_EQ(loadsSent(), loads ? flush : 0);
        EXPECT_EQ(inserts().size(), loads ? 0 : flush);
    }
    EXPECT_EQ(valueOf(db(), QStringLiteral("Lote"), QStringLiteral("Nome"), 214).toString(),
              QString(nameOf(2) + QStringLiteral("\t\\x")).left(5));
    EXPECT_EQ(valueOf(db(), QStringLiteral("Lote"), QStringLiteral("Tipo"), 214).toString(),
              QStringLiteral("S"));
    insert.add({5, QStringLiteral("z")});
    insert.clear();
    insert.flush();
    EXPECT_EQ(rowCount(), 6) << "cleared rows never go";

    run(db(), QStringLiteral("DELETE FROM Lote"));
    run(db(), QStringLiteral("INSERT INTO Lote (ID, Tipo, Nome) VALUES (1100, 'X', 'x')"));
    {
        store::Transaction transaction(db());
        for (int row = 0; row < kRows; ++row)
            insert.add({row + 1, nameOf(row)});
        EXPECT_THROW(insert.flush(), store::DbError);
        EXPECT_EQ(insert.size(), 0);
    }
    EXPECT_EQ(rowCount(), 1);
    insert.flush();
    EXPECT_EQ(rowCount(), 1) << "nothing waits to be sent twice";
}

// Where the engine takes 0 in a key it numbers for "the next number", a row
// with ID 0 keeps it, whether its rows go by statement or in a bulk load,
// and the session gets its own mode back.
TEST_P(BatchInsertTest, AnExplicitZeroInAnEngineNumberedKeyIsKept) {
    if (!traits(engine()).numbersAnExplicitZero)
        GTEST_SKIP() << "this engine keeps an explicit 0 in any key";
    run(db(), QStringLiteral("ALTER TABLE Lote MODIFY ID INTEGER NOT NULL AUTO_INCREMENT"));
    db().forgetCatalogue();
    for (const BatchInsert::Sending sending :
         {BatchInsert::Sending::AtFlush, BatchInsert::Sending::WhenFull}) {
        SCOPED_TRACE(sending == BatchInsert::Sending::AtFlush ? "at flush" : "when full");
        run(db(), QStringLiteral("DELETE FROM Lote"));
        BatchInsert insert = makeInsert(sending);
        for (int row = 0; row < kRows; ++row)
            insert.add({row == 1100 ? 0 : row + 100, nameOf(row)});
        insert.flush();
        EXPECT_EQ(rowCount(), kRows);
        EXPECT_EQ(integers(db(), QStringLiteral("SELECT COUNT(*) FROM Lote WHERE ID = 0")).value(0), 1);
        EXPECT_FALSE(
            integers(db(), QStringLiteral("SELECT INSTR(@@SESSION.sql_mode, 'NO_AUTO_VALUE_ON_ZERO')"))
                .value(0));
    }
}

ZELVAR_INSTANTIATE_FOR_ENGINES(BatchInsertTest);

}  // namespace
}  // namespace zelvar::test

// Transactions and live queries.
#include <gtest/gtest.h>

#include <stdexcept>

#include "store/error.h"
#include "store/live_query.h"
#include "store/table.h"
#include "store/transaction.h"
#include "store_test_helpers.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

using store::LiveQuery;
using store::Query;
using store::Table;
using store::Transaction;

// Parameterised fixture: every TEST_P below runs once for each engine that the instantiation at
// the end of the file is given.
class DatasetTest : public EngineTest {};

// The three ways the transaction's scope is left in the test below: a commit, the end of the block
// without a commit, or an exception thrown through it.
enum class Ending { Commit, Destroyed, Error };

// One case of the transaction test; kept chooses both the ids expected afterwards and the value
// expected in row 1.
struct TransactionCase {
    const char* name;
    Ending ending;
    bool kept;  // the writes inside are there afterwards
};

// Each case writes three ways inside one Transaction: Table::insert, Table::update and a raw
// statement. A committed case expects ids {1, 2, 3} and row 1 at 9.0. Every other case expects
// only id 1 at 1.5, so all three writes must have been undone.
TEST_P(DatasetTest, TransactionKeepsItsWritesOnlyWhenCommitted) {
    const TransactionCase cases[] = {
        {"committed", Ending::Commit, true},
        {"destroyed without commit", Ending::Destroyed, false},
        {"left by an error", Ending::Error, false},
    };
    // The back office closes when unused, the point of sale stays open.
    for (store::Connection* db : {&scratch().confeccao(), &scratch().paf()}) {
        // Created once per connection, outside the case loop; each case clears it again below.
        run(*db, QStringLiteral("CREATE TABLE Movimentos (ID INTEGER PRIMARY KEY, Valor DOUBLE)"));
        for (const TransactionCase& c : cases) {
            SCOPED_TRACE(db->databaseName().toStdString() + ": " + c.name);
            // Resetting to the single row (1, 1.5) before each case keeps one case's writes from
            // reaching the next.
            run(*db, QStringLiteral("DELETE FROM Movimentos"));
            run(*db, QStringLiteral("INSERT INTO Movimentos (ID, Valor) VALUES (1, 1.5)"));
            try {
                // The transaction lives only inside the try block, so it is destroyed before the
                // checks below run, whether the block ends normally or through the throw.
                Transaction transaction(*db);
                Table table(*db, QStringLiteral("Movimentos"));
                table.insert({{QStringLiteral("ID"), 2}, {QStringLiteral("Valor"), 2.5}});
                table.update({{QStringLiteral("Valor"), 9.0}}, {{QStringLiteral("ID"), 1}});
                // A statement run directly on the connection must join the open transaction as
                // well.
                run(*db, QStringLiteral("INSERT INTO Movimentos (ID, Valor) VALUES (3, 3.5)"));
                // The throw comes after all three writes and before the commit, so unwinding
                // destroys an uncommitted transaction.
                if (c.ending == Ending::Error)
                    throw std::runtime_error("step failed");
                if (c.ending == Ending::Commit)
                    transaction.commit();
            } catch (const std::runtime_error&) {
                // Only the Error case may reach this handler; an unexpected exception here fails
                // the test and stops it.
                ASSERT_EQ(c.ending, Ending::Error);
            }
            const QList<qint64> expectedIds = c.kept ? QList<qint64>{1, 2, 3} : QList<qint64>{1};
            EXPECT_EQ(integers(*db, QStringLiteral("SELECT ID FROM Movimentos ORDER BY ID")), expectedIds);
            // Row 1 shows whether the update was kept as well as the inserts: 9.0 when kept, the
            // original 1.5 when not.
            EXPECT_EQ(valueOf(*db, QStringLiteral("Movimentos"), QStringLiteral("Valor"), 1).toDouble(),
                      c.kept ? 9.0 : 1.5);
        }
    }
}

// A step that inserts when its update found no row must not take a row that
// already holds the values for a missing one.
TEST_P(DatasetTest, UpdateCountsMatchedRowsEvenWhenNothingChanges) {
    store::Connection& db = scratch().paf();
    run(db, QStringLiteral("CREATE TABLE Estoque (ID INTEGER PRIMARY KEY, Codigo VARCHAR(5), Quantidade DOUBLE)"));
    Table table(db, QStringLiteral("Estoque"));
    table.insert({{QStringLiteral("ID"), 1}, {QStringLiteral("Codigo"), QStringLiteral("A1")}, {QStringLiteral("Quantidade"), 3.0}});

    // An assignment equal to the stored value, so each write below changes no data. A count of
    // changed rows would be 0, while a count of matched rows is 1.
    const store::Assignments same{{QStringLiteral("Quantidade"), 3.0}};
    EXPECT_EQ(table.update(same, {{QStringLiteral("ID"), 1}}), 1);
    // The same rule holds for a raw statement filtered on a column that is not the key.
    EXPECT_EQ(Query::execute(db, QStringLiteral("UPDATE Estoque SET Quantidade = 3 WHERE Codigo = 'A1'")), 1);
    LiveQuery live(db, QStringLiteral("Estoque"), QStringLiteral("SELECT * FROM Estoque WHERE ID = 1"));
    ASSERT_TRUE(live.open());
    // Posting to the row the live query is on must also report it as matched.
    EXPECT_EQ(live.post(same), 1);
}

// Receivables are appended to a table whose key the engine numbers.
TEST_P(DatasetTest, AppendReturnsTheKeyTheEngineGave) {
    store::Connection& db = scratch().confeccao();
    // Each engine's traits give its own declaration of an engine-numbered column as a pattern, and
    // %1 is replaced by the column name.
    const QString key = QString::fromLatin1(test::traits(engine()).autoNumberedKey).arg(QStringLiteral("Chave2"));
    run(db, QStringLiteral("CREATE TABLE Receber (%1, Documento VARCHAR(10))").arg(key));
    Table table(db, QStringLiteral("Receber"));
    // The table's description must find the auto-numbered column without being told which one it
    // is.
    EXPECT_EQ(table.info().autoIncrementColumn(), QStringLiteral("Chave2"));
    // The key is left out of the assignments; append returns the value the engine chose.
    const QVariant first = table.append({{QStringLiteral("Documento"), QStringLiteral("4512 1/2")}});
    const QVariant second = table.append({{QStringLiteral("Documento"), QStringLiteral("4512 2/2 e mais")}});
    // Two appends in a row get consecutive keys.
    EXPECT_EQ(store::asInteger(second), store::asInteger(first) + 1);
    const std::optional<store::Record> row = table.locate(QStringLiteral("Chave2"), second);
    ASSERT_TRUE(row.has_value());
    // The 15-character text "4512 2/2 e mais" is cut to the column's 10 characters, which leaves
    // "4512 2/2 e".
    EXPECT_EQ(row->text(QStringLiteral("Documento")), QStringLiteral("4512 2/2 e")) << "cut to its width";
}

// With no primary key, post must find the current row again by its column values alone, and must
// change only that row.
TEST_P(DatasetTest, LiveQueryPostsToTheCurrentRowOfATableWithoutKey) {
    store::Connection& db = scratch().balcao();
    run(db, QStringLiteral("CREATE TABLE SemChave (Codigo VARCHAR(5), Nome VARCHAR(20), Valor DOUBLE, Quando DATETIME)"));
    const QDateTime stamp(QDate(2026, 12, 7), QTime(4, 35, 10));
    {
        Table table(db, QStringLiteral("SemChave"));
        // Guards the premise: if the engine reported a key, post could use it and the test would
        // prove nothing.
        ASSERT_TRUE(table.info().primaryKey().isEmpty());
        // "segundo" appears under both A and B, so a post that ignored Codigo would change two
        // rows. The second row leaves Valor and Quando null.
        const QList<store::Assignments> rows{
            {{QStringLiteral("Codigo"), QStringLiteral("A")}, {QStringLiteral("Nome"), QStringLiteral("primeiro")},
             {QStringLiteral("Valor"), 1.5}, {QStringLiteral("Quando"), stamp}},
            {{QStringLiteral("Codigo"), QStringLiteral("A")}, {QStringLiteral("Nome"), QStringLiteral("segundo")}},
            {{QStringLiteral("Codigo"), QStringLiteral("A")}, {QStringLiteral("Nome"), QStringLiteral("terceiro")},
             {QStringLiteral("Valor"), 2.25}, {QStringLiteral("Quando"), stamp.addSecs(1)}},
            {{QStringLiteral("Codigo"), QStringLiteral("B")}, {QStringLiteral("Nome"), QStringLiteral("segundo")}},
        };
        // Inserting once per entry gives four rows.
        for (const store::Assignments& row : rows)
            table.insert(row);
    }

    // Rows with nulls, a fractional number and a date are all found again.
    for (const char* target : {"segundo", "terceiro", "primeiro"}) {
        SCOPED_TRACE(target);
        const QString name = QString::fromLatin1(target);
        LiveQuery live(db, QStringLiteral("SemChave"),
                       QStringLiteral("SELECT * FROM SemChave WHERE Codigo = :Codigo ORDER BY Nome"));
        live.bind(QStringLiteral("Codigo"), QStringLiteral("A"));
        // The loop leaves found false when the rows run out before the target name appears.
        bool found = live.open();
        while (found && live.current().text(QStringLiteral("Nome")) != name)
            found = live.next();
        ASSERT_TRUE(found);
        // Exactly one row may change, so the B row named "segundo" must not be touched.
        EXPECT_EQ(live.post({{QStringLiteral("Nome"), QString(name + u'*')}, {QStringLiteral("Valor"), 9.0}}), 1);
    }

    Query all(db, QStringLiteral("SELECT Codigo, Nome, Valor FROM SemChave ORDER BY Codigo, Nome"));
    all.exec();
    QStringList rows;
    // Each row becomes "Codigo Nome Valor". QString::number prints 9.0 as "9", and a null Valor
    // prints as "null".
    while (all.next()) {
        rows << QStringLiteral("%1 %2 %3").arg(all.text(QStringLiteral("Codigo")), all.text(QStringLiteral("Nome")),
                                             all.isNull(QStringLiteral("Valor")) ? QStringLiteral("null")
                                                                                 : QString::number(all.number(QStringLiteral("Valor"))));
    }
    // The three A rows carry the '*' and 9; the B row keeps its name and its null Valor.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("A primeiro* 9"), QStringLiteral("A segundo* 9"),
                                 QStringLiteral("A terceiro* 9"), QStringLiteral("B segundo null")}));

    // No row has Codigo 'C', so open returns false and there is no current row.
    LiveQuery empty(db, QStringLiteral("SemChave"), QStringLiteral("SELECT * FROM SemChave WHERE Codigo = 'C'"));
    EXPECT_FALSE(empty.open());
    // A post that returns instead of throwing is a failure. The only accepted error is a DbError
    // of kind Data.
    try {
        empty.post({{QStringLiteral("Nome"), QStringLiteral("x")}});
        ADD_FAILURE() << "post without a current row wrote";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.kind(), store::ErrorKind::Data);
    }
}

// Instantiates the parameterised tests once for each configured engine.
ZELVAR_INSTANTIATE_FOR_ENGINES(DatasetTest);

}  // namespace
}  // namespace zelvar::test

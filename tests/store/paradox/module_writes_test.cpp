// Writes through SQL over Paradox tables: what a transaction hands the
// table writer, when it reaches the files, and what it leaves when it fails.
// The planner here writes the changes it is given into a file of its own
// beside the table, so that each test sees exactly what would be written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "sample_copy.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/paradox/field_encoding.h"
#include "store/paradox/journal.h"
#include "store/paradox/sqlite_module.h"
#include "store/query.h"
#include "store/transaction.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

using store::DbError;
using store::paradox::SqlValue;
using store::paradox::TableChanges;
using store::paradox::WritePlan;

// Joins each value's describeValue text with commas, so a row of 777001 and 1 reads "777001,1"; an
// empty row gives an empty string.
QString text(const QList<SqlValue>& row) {
    QStringList values;
    for (const SqlValue& value : row)
        values << store::paradox::describeValue(value);
    return values.join(u',');
}

// "+row" per insert, "=N row" per update, "-N" per delete.
QString describe(const TableChanges& changes) {
    // The order is fixed: every insert, then every update, then every delete, each in the order
    // TableChanges holds them. Expectations such as "+3\n+2.25\n=1 …\n-0\n-2" depend on that
    // order, and an empty TableChanges gives an empty string.
    QStringList lines;
    for (const auto& row : changes.inserts)
        lines << u'+' + text(row);
    // A position is the row's place in the file counted from 0, so rowid 2 shows as "=1".
    for (const auto& [position, row] : changes.updates)
        lines << QStringLiteral("=%1 %2").arg(position).arg(text(row));
    for (qsizetype position : changes.deletes)
        lines << QStringLiteral("-%1").arg(position);
    return lines.join(u'\n');
}

// Each test gets a fresh writable copy of the samples and a scratch SQLite connection, with three
// Paradox files registered as SQL tables; plans_ counts how often the planner was called.
class ParadoxWrites : public testing::Test {
protected:
    // Members are built in declaration order, so samples_ is already copied when the tables are
    // registered over its files, and use_ is built from the connection scratch_ holds.
    ParadoxWrites() : scratch_(Engine::Sqlite), use_(scratch_.confeccao()) {
        store::paradox::createParadoxTable(db(), QStringLiteral("Decimais"), samples_.path("db/DECIMAL.DB"));
        store::paradox::createParadoxTable(db(), QStringLiteral("Longos"), samples_.path("fields/long.db"));
        store::paradox::createParadoxTable(db(), QStringLiteral("Geral"), samples_.path("db/GENERAL.DB"));
    }

    store::Connection& db() { return scratch_.confeccao(); }
    // Until this is called, writes are refused. Each planner call adds one to plans_ and returns
    // one patch aimed at a ".changes" file beside the table, holding the changes as describe()
    // text in UTF-8. A test therefore reads back exactly what the table was handed, and the table
    // file stays unchanged.
    void allowWrites() {
        store::paradox::allowWrites(db(), [this](const QString& path, const TableChanges& changes) {
            ++plans_;
            WritePlan plan;
            plan.patches.append({path + QStringLiteral(".changes"), 0, describe(changes).toUtf8()});
            return plan;
        });
    }
    // Reads the ".changes" file beside a copied sample; "<nothing>" when it cannot be opened,
    // which here means no plan ever reached that table.
    QString written(const char* table) const {
        QFile file(samples_.path(table) + QStringLiteral(".changes"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                              : QStringLiteral("<nothing>");
    }
    // The tests below catch a DbError from this for refused or failing statements.
    void run(const QString& sql) { store::Query(db(), sql).exec(); }
    QString column(const QString& sql) {
        store::Query query(db(), sql);
        query.exec();
        QStringList values;
        while (query.next())
            values << query.record().qtRecord().value(0).toString();
        return values.join(u',');
    }

    SampleCopy samples_;
    ScratchDatabases scratch_;
    store::ConnectionUse use_;
    int plans_ = 0;
};

TEST_F(ParadoxWrites, WithoutLeaveAWriteIsRefusedNamingTheTable) {
    try {
        // No planner is installed, so a DELETE that would remove rows must throw, and the message
        // must name the table.
        run(QStringLiteral("DELETE FROM Decimais"));
        FAIL() << "the delete ran";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Decimais"))) << e.message().toStdString();
    }
    // A DELETE that matches no row has nothing to hand the writer, so it runs without a planner.
    EXPECT_NO_THROW(run(QStringLiteral("DELETE FROM Decimais WHERE 1 = 0")));
    EXPECT_EQ(written("db/DECIMAL.DB"), QStringLiteral("<nothing>"));
}

TEST_F(ParadoxWrites, AStatementOutsideATransactionIsWrittenAtItsEnd) {
    allowWrites();
    // The rowids come back 1, 2, 3 in file order, so rowid 2 is file position 1 and its update
    // shows as "=1 ".
    const QString before = column(QStringLiteral("SELECT rowid FROM Longos ORDER BY rowid"));
    // cid 1 is the table's second field.
    run(QStringLiteral("UPDATE Longos SET \"%1\" = \"%1\" + 1000 WHERE rowid = 2")
            .arg(column(QStringLiteral("SELECT name FROM pragma_table_info('Longos') WHERE cid = 1"))));
    // One statement outside a transaction yields exactly one plan, at the statement's end.
    EXPECT_EQ(plans_, 1);
    EXPECT_TRUE(written("fields/long.db").startsWith(QStringLiteral("=1 ")))
        << written("fields/long.db").toStdString();
    EXPECT_EQ(before, QStringLiteral("1,2,3"));
    // After the write, no journal file remains in the table's folder.
    EXPECT_FALSE(QFile::exists(QDir(QFileInfo(samples_.path("fields/long.db")).path())
                                   .filePath(store::paradox::Journal::fileName())));
}

// Inside a transaction, later statements see the earlier ones' rows; the
// files change once, at commit, with every change in one plan per table.
TEST_F(ParadoxWrites, ATransactionSeesItsOwnWritesAndCommitsThemTogether) {
    allowWrites();
    // Decimais has a single field, so this yields one name.
    const QString field = column(QStringLiteral("SELECT name FROM pragma_table_info('Decimais')"));
    // The file's values in rowid order, used below to build what the merged reads should give.
    const QString values = column(QStringLiteral("SELECT \"%1\" FROM Decimais").arg(field));
    {
        store::Transaction transaction(db());
        // Nine file rows become eleven, with the new ones at rowids 10 and 11. The text '2.25' is
        // kept as the number 2.25, as the lookup below shows.
        run(QStringLiteral("INSERT INTO Decimais VALUES (1.5), ('2.25')"));
        // Nine rows remain. The update then doubles file row 2 and the new row 10, turning 1.5
        // into 3.
        run(QStringLiteral("DELETE FROM Decimais WHERE rowid IN (1, 3)"));
        run(QStringLiteral("UPDATE Decimais SET \"%1\" = \"%1\" * 2 WHERE rowid IN (2, 10)").arg(field));
        EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Decimais")), QStringLiteral("9"));
        EXPECT_EQ(column(QStringLiteral("SELECT \"%1\" FROM Decimais WHERE rowid = 10").arg(field)),
                  QStringLiteral("3"));
        EXPECT_EQ(column(QStringLiteral("SELECT rowid FROM Decimais WHERE \"%1\" = 2.25").arg(field)),
                  QStringLiteral("11"));
        // An ordered read and a range merge the transaction's rows with the file's.
        QList<double> expected;
        for (const QString& value : values.split(u','))
            expected << value.toDouble();
        // Replays the statements on the file's values. Index 1 is rowid 2, so it is doubled. Index
        // 2 (rowid 3) is removed before index 0 (rowid 1), so that the first removal does not
        // shift the second.
        expected[1] *= 2;
        expected.removeAt(2);
        expected.removeAt(0);
        // The two new rows: 1.5 doubled to 3, and 2.25.
        expected << 3 << 2.25;
        std::sort(expected.begin(), expected.end());
        QStringList sorted;
        for (double value : expected)
            sorted << QString::number(value);
        EXPECT_EQ(column(QStringLiteral("SELECT \"%1\" FROM Decimais ORDER BY \"%1\"").arg(field)),
                  sorted.join(u','));
        // A range over both file rows and transaction rows must count the same as the replayed
        // list.
        EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Decimais WHERE \"%1\" >= 2.25").arg(field)),
                  QString::number(
                      std::count_if(expected.begin(), expected.end(), [](double v) { return v >= 2.25; })));
        // Before commit, nothing reaches the planner.
        EXPECT_EQ(plans_, 0);
        EXPECT_EQ(written("db/DECIMAL.DB"), QStringLiteral("<nothing>"));
        transaction.commit();
    }
    EXPECT_EQ(plans_, 1);
    // The second file value, rowid 2, file position 1.
    const QString second = values.section(u',', 1, 1);
    // Row 10 appears once, as "+3": its update is folded into the insert rather than listed with
    // "=". The deletes of rowids 1 and 3 appear as positions 0 and 2.
    EXPECT_EQ(written("db/DECIMAL.DB"),
              QStringLiteral("+3\n+2.25\n=1 %1\n-0\n-2").arg(QString::number(second.toDouble() * 2)));
}

// A table of a few rows makes a lookup look like it finds one row; only a
// key makes it so, and an UPDATE or a DELETE changes every row it finds.
TEST_F(ParadoxWrites, AnEqualityOnAFieldOfAFewRowsChangesEveryRowItFinds) {
    allowWrites();
    const QString field = column(QStringLiteral("SELECT name FROM pragma_table_info('Decimais')"));
    store::Transaction transaction(db());
    // Three equal new rows, at rowids 10 to 12.
    run(QStringLiteral("INSERT INTO Decimais VALUES (7.5), (7.5), (7.5)"));
    // The equality matches all three rows, so the count afterwards is 3, not 1.
    run(QStringLiteral("UPDATE Decimais SET \"%1\" = 8 WHERE \"%1\" = 7.5").arg(field));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Decimais WHERE \"%1\" = 8").arg(field)),
              QStringLiteral("3"));
    // Deleting rows inserted in the same transaction leaves the table as the file has it: nine
    // rows.
    run(QStringLiteral("DELETE FROM Decimais WHERE \"%1\" = 8").arg(field));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Decimais")), QStringLiteral("9"));
    transaction.commit();
    // The expectation is that no ".changes" file exists at all, not an empty one.
    EXPECT_EQ(written("db/DECIMAL.DB"), QStringLiteral("<nothing>")) << "nothing is left to write";
}

// A key another row holds is refused at its statement, as an engine
// refuses it; the transaction goes on and commits the rest.
TEST_F(ParadoxWrites, AKeyAnotherRowHoldsIsRefusedAtItsStatement) {
    allowWrites();
    // cid 0 is the key field.
    const QString key = column(QStringLiteral("SELECT name FROM pragma_table_info('Longos') WHERE cid = 0"));
    const QString other =
        column(QStringLiteral("SELECT name FROM pragma_table_info('Longos') WHERE cid = 1"));
    // The key of file row 1; the committed update must carry it unchanged.
    const QString held = column(QStringLiteral("SELECT \"%1\" FROM Longos WHERE rowid = 1").arg(key));
    store::Transaction transaction(db());
    // A new key, 777001, that each statement below collides with. The copy of row 1 repeats its
    // file key, the second 777001 repeats this row's key, and the UPDATE moves row 2 onto it.
    run(QStringLiteral("INSERT INTO Longos VALUES (777001, 1)"));
    for (const QString& statement :
         {QStringLiteral("INSERT INTO Longos SELECT * FROM Longos WHERE rowid = 1"),
          QStringLiteral("INSERT INTO Longos VALUES (777001, 2)"),
          QStringLiteral("UPDATE Longos SET \"%1\" = 777001 WHERE rowid = 2").arg(key)}) {
        try {
            run(statement);
            ADD_FAILURE() << "not refused: " << statement.toStdString();
        } catch (const DbError& e) {
            // The refusal's text is in Portuguese and says that a record with the key already
            // exists.
            EXPECT_TRUE(e.message().contains(QStringLiteral("já existe um registro com a chave")))
                << e.message().toStdString();
        }
    }
    // After the refusals, the same transaction still accepts statements.
    run(QStringLiteral("UPDATE Longos SET \"%1\" = \"%1\" + 1 WHERE rowid = 1").arg(other));
    // Three file rows plus the one accepted insert: no refused statement left a row.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Longos")), QStringLiteral("4"));
    transaction.commit();
    EXPECT_EQ(plans_, 1);
    // The plan holds the accepted insert, then the update of rowid 1 at position 0 with its key
    // held unchanged.
    EXPECT_TRUE(written("fields/long.db").startsWith(QStringLiteral("+777001,1\n=0 %1,").arg(held)))
        << written("fields/long.db").toStdString();
}

// A character the table's code page lacks is kept as "?", as a program's
// own conversion into the code page keeps it: a sale's description never
// keeps its receipt out of the back office.
TEST_F(ParadoxWrites, ACharacterTheCodePageLacksIsKeptAsAQuestionMark) {
    // Only this test needs AREACODES.DB, so it is registered here rather than in the fixture.
    store::paradox::createParadoxTable(db(), QStringLiteral("Areas"), samples_.path("db/AREACODES.DB"));
    allowWrites();
    const QString text = column(QStringLiteral("SELECT name FROM pragma_table_info('Areas') WHERE cid = 2"));
    // rowid 98 is file position 97, the "San José" row. The table's code page is 1252 per the
    // header test: ã and é exist in it, the emoji and ő do not.
    run(QStringLiteral("UPDATE Areas SET \"%1\" = 'São José 😀 ő' WHERE rowid = 98").arg(text));
    // The emoji, two UTF-16 units, must come out as a single "?".
    EXPECT_TRUE(written("db/AREACODES.DB").contains(QStringLiteral("São José ? ?")))
        << written("db/AREACODES.DB").toStdString();
}

TEST_F(ParadoxWrites, ARolledBackTransactionWritesNothingAndTheNextStartsAfresh) {
    allowWrites();
    {
        // The block ends without commit, so the transaction's destructor ends it without writing.
        store::Transaction transaction(db());
        run(QStringLiteral("DELETE FROM Decimais"));
        // Inside the transaction, the delete is already visible.
        EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Decimais")), QStringLiteral("0"));
    }
    // After the rollback, the file's nine rows are read again.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Decimais")), QStringLiteral("9"));
    run(QStringLiteral("INSERT INTO Decimais VALUES (7)"));
    // The next statement runs alone, and its plan carries only its own insert, nothing of the
    // rolled-back delete.
    EXPECT_EQ(plans_, 1);
    EXPECT_EQ(written("db/DECIMAL.DB"), QStringLiteral("+7"));
}

// A statement that fails half-way inside a transaction leaves nothing of
// itself; the statements before it stay in the transaction.
TEST_F(ParadoxWrites, AFailedStatementInsideATransactionIsUndoneAlone) {
    allowWrites();
    store::Transaction transaction(db());
    // This insert stays in the transaction.
    run(QStringLiteral("INSERT INTO Decimais VALUES (4)"));
    // SQLite's abs() raises an integer overflow on the smallest 64-bit integer. So the statement
    // fails after its first row, 5, was already produced, and that row must be undone.
    EXPECT_THROW(
        run(QStringLiteral("INSERT INTO Decimais SELECT 5 UNION ALL SELECT abs(-9223372036854775807 - 1)")),
        DbError);
    // Nine file rows plus the 4 only.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Decimais")), QStringLiteral("10"));
    transaction.commit();
    EXPECT_EQ(written("db/DECIMAL.DB"), QStringLiteral("+4"));
}

TEST_F(ParadoxWrites, TwoTablesOfOneTransactionAreCommittedTogether) {
    allowWrites();
    // Decimais and Geral both sit in the db folder; the Journal is built here only to learn its
    // path there.
    store::paradox::Journal journal(QFileInfo(samples_.path("db/DECIMAL.DB")).path());
    {
        store::Transaction transaction(db());
        run(QStringLiteral("INSERT INTO Decimais VALUES (8)"));
        run(QStringLiteral("DELETE FROM Geral WHERE rowid = 3"));
        transaction.commit();
    }
    // One plan per changed table.
    EXPECT_EQ(plans_, 2);
    EXPECT_EQ(written("db/DECIMAL.DB"), QStringLiteral("+8"));
    // rowid 3 is position 2.
    EXPECT_EQ(written("db/GENERAL.DB"), QStringLiteral("-2"));
    // The journal is gone once the commit ends.
    EXPECT_FALSE(QFile::exists(journal.path()));

    // Tables of two folders in one transaction cannot share a journal.
    store::Transaction transaction(db());
    // Decimais is in db and Longos in fields, so the commit has two folders.
    run(QStringLiteral("INSERT INTO Decimais VALUES (9)"));
    run(QStringLiteral("DELETE FROM Longos WHERE rowid = 3"));
    // Decimais' ".changes" file still holds "+8" from the first commit, so only Longos is checked
    // for having received nothing.
    EXPECT_THROW(transaction.commit(), DbError);
    EXPECT_EQ(written("fields/long.db"), QStringLiteral("<nothing>"));
}

TEST_F(ParadoxWrites, TheEngineInTheFolderFailsTheCommitAndNothingIsWritten) {
    allowWrites();
    // A lock file of the engine placed in the table's folder.
    QFile lock(
        QDir(QFileInfo(samples_.path("db/DECIMAL.DB")).path()).filePath(QStringLiteral("PDOXUSRS.LCK")));
    // Created empty: its presence alone is what counts.
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    try {
        // Outside a transaction the write happens at the statement's end, so the statement itself
        // throws.
        run(QStringLiteral("INSERT INTO Decimais VALUES (9)"));
        FAIL() << "written while the engine holds the folder";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("PDOXUSRS.LCK"))) << e.message().toStdString();
    }
    EXPECT_EQ(written("db/DECIMAL.DB"), QStringLiteral("<nothing>"));
    // The refused insert left no row behind.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Decimais")), QStringLiteral("9"));

    // Once the lock is gone, the same insert is written.
    ASSERT_TRUE(lock.remove());
    run(QStringLiteral("INSERT INTO Decimais VALUES (9)"));
    EXPECT_EQ(written("db/DECIMAL.DB"), QStringLiteral("+9"));
}

TEST_F(ParadoxWrites, ATableTheEngineWroteDuringTheTransactionFailsTheCommit) {
    allowWrites();
    store::Transaction transaction(db());
    // The insert is held in the transaction, not yet planned.
    run(QStringLiteral("INSERT INTO Decimais VALUES (10)"));
    // Changes the file under the open transaction, before commit.
    samples_.patch("db/DECIMAL.DB", 0x2E, QByteArray(1, '\x7F'));  // the engine's change count
    // The commit must refuse before any plan is made, so the planner is never called.
    EXPECT_THROW(transaction.commit(), DbError);
    EXPECT_EQ(plans_, 0);
    EXPECT_EQ(written("db/DECIMAL.DB"), QStringLiteral("<nothing>"));
}

}  // namespace
}  // namespace zelvar::test

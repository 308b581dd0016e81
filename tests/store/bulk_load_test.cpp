// Rows loaded in bulk arrive exactly as written, or the load fails.
#include "store/bulk_load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "store/error.h"
#include "store/transaction.h"
#include "store_test_helpers.h"
#include "support/scoped_environment.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

using store::BulkLoad;

class BulkLoadTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Nome is VARCHAR(20), so the too-long case further down needs a text of 21 characters
        // ("vinte e um caracteres") to be refused.
        run(db(), QStringLiteral("CREATE TABLE Carga (ID INTEGER NOT NULL PRIMARY KEY, Nome VARCHAR(20), "
                                 "Valor DOUBLE, Quando DATETIME, Fixo CHAR(1))"));
    }

    store::Connection& db() { return scratch().paf(); }

    // Tests that need a bulk loader call this and skip when it says the engine or table cannot
    // take one.
    bool bulkLoads() { return BulkLoad::available(db(), QStringLiteral("Carga")); }

    // Each row given to add lists values in the order of these four bound columns. Fixo is not
    // bound and takes the SQL literal 'T' from the constant list, so a row of four values fills
    // five columns.
    BulkLoad makeLoad() {
        return BulkLoad(
            db(), QStringLiteral("Carga"),
            {QStringLiteral("ID"), QStringLiteral("Nome"), QStringLiteral("Valor"), QStringLiteral("Quando")},
            {{QStringLiteral("Fixo"), QStringLiteral("'T'")}});
    }

    // integers returns a list, and value(0) gives 0 when that list is empty.
    qint64 rowCount() { return integers(db(), QStringLiteral("SELECT COUNT(*) FROM Carga")).value(0); }
};

// Sets the server's local_infile for the lifetime of the object.
class ServerFileLoads {
public:
    // GLOBAL changes the server-wide setting, so every session opened afterwards sees it, not only
    // this connection's.
    ServerFileLoads(store::Connection& connection, bool allowed) : connection_(connection) {
        run(connection_, QStringLiteral("SET GLOBAL local_infile = %1").arg(allowed ? 1 : 0));
    }
    // Sets 1 rather than the value seen before construction. It swallows DbError so that a
    // destructor running during a failed test cannot throw.
    ~ServerFileLoads() {
        try {
            run(connection_, QStringLiteral("SET GLOBAL local_infile = 1"));
        } catch (const store::DbError&) {
        }
    }

private:
    // Held by reference, so the connection must outlive this object.
    store::Connection& connection_;
};

TEST_P(BulkLoadTest, OnlyAServerThatTakesTheClientsFilesLoadsInBulk) {
    // The answer of available must match the engine's trait. Engines without a loader stop after
    // this one check.
    EXPECT_EQ(BulkLoad::available(db(), QStringLiteral("Carga")), test::traits(engine()).hasBulkLoader);
    if (!test::traits(engine()).hasBulkLoader)
        return;
    // From here the server refuses client files until this object goes out of scope and sets the
    // setting back to 1.
    ServerFileLoads refused(db(), false);
    // The answer is kept while the connection stays open, asked again after.
    EXPECT_TRUE(BulkLoad::available(db(), QStringLiteral("Carga")));
    // Closing drops the kept answer. The next check asks the server again and now sees the
    // refusal.
    db().close();
    EXPECT_FALSE(BulkLoad::available(db(), QStringLiteral("Carga")));
}

// A text to load, with the label SCOPED_TRACE shows when one of its checks fails.
struct TextCase {
    const char* name;
    QString text;
};

TEST_P(BulkLoadTest, ValuesArriveExactlyAsGiven) {
    if (!bulkLoads())
        GTEST_SKIP() << "this engine has no bulk loader";
    // Each text holds something a tab-separated load file could read as a separator, an escape, a
    // null marker or the end of a field. Each must come back character for character and not as
    // NULL.
    const TextCase texts[] = {
        {"quotes", QStringLiteral("d'Água \"Bela\"")},
        {"backslashes", QStringLiteral("C:\\dir\\")},
        {"the null marker as text", QStringLiteral("\\N")},
        {"the word NULL", QStringLiteral("NULL")},
        {"separators", QStringLiteral("a\tb\nc\rd")},
        {"a zero character", QString(QChar(u'\0')) + QStringLiteral("x")},
        {"accents and a four-byte character", QStringLiteral("Saída Usuários 😀")},
        {"empty, not null", QString(QStringLiteral(""))},
    };
    // Row id takes numbers[id % 6]. So ids 1 to 5 take -2.5 through 0.0, id 6 takes 0.1, id 7
    // takes -2.5 and id 8 takes 1e-7, and the check below uses the same formula.
    const double numbers[] = {0.1, -2.5, 1e-7, 123456789.123456, 1.0 / 3.0, 0.0};
    const QDateTime when(QDate(2026, 12, 12), QTime(8, 30, 15));
    BulkLoad load = makeLoad();
    int id = 0;
    for (const TextCase& c : texts)
        load.add({++id, c.text, numbers[id % std::size(numbers)], when});
    // An invalid QVariant in every bound column must load as NULL.
    load.add({++id, QVariant(), QVariant(), QVariant()});
    // A null QString and a null QDateTime must also arrive as NULL, not as empty text or a zero
    // date.
    load.add({++id, QString(), QVariant(), QDateTime()});  // null as the drivers bind them
    // rows counts the rows added since the last load: here 10, the eight texts plus two null rows.
    EXPECT_EQ(load.rows(), id);
    load.load();
    EXPECT_EQ(load.rows(), 0);

    id = 0;
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.name);
        ++id;
        EXPECT_EQ(valueOf(db(), QStringLiteral("Carga"), QStringLiteral("Nome"), id).toString(), c.text);
        // The "empty, not null" case depends on this: an empty text must stay distinct from NULL.
        EXPECT_FALSE(valueOf(db(), QStringLiteral("Carga"), QStringLiteral("Nome"), id).isNull());
        EXPECT_EQ(valueOf(db(), QStringLiteral("Carga"), QStringLiteral("Valor"), id).toDouble(),
                  numbers[id % std::size(numbers)]);
        EXPECT_EQ(valueOf(db(), QStringLiteral("Carga"), QStringLiteral("Quando"), id).toDateTime(), when);
        EXPECT_EQ(valueOf(db(), QStringLiteral("Carga"), QStringLiteral("Fixo"), id).toString(),
                  QStringLiteral("T"));
    }
    // After the loop id is 8, so the null rows are ids 9 and 10.
    for (const int nullRow : {id + 1, id + 2}) {
        for (const char* column : {"Nome", "Valor", "Quando"})
            EXPECT_TRUE(valueOf(db(), QStringLiteral("Carga"), QString::fromLatin1(column), nullRow).isNull())
                << column;
    }
    id += 2;

    // The same object loads again from an empty file.
    load.add({++id, QStringLiteral("de novo"), 1.5, when});
    // The same object loads a second time. rowCount is 11 only if this load sent just the new row
    // and not the first ten again, which the duplicate keys would refuse.
    load.load();
    EXPECT_EQ(rowCount(), id);
}

// Numbers, dates and times are written into the file by hand: every kind a
// step binds reads back as the same value.
TEST_P(BulkLoadTest, NumbersDatesAndTimesOfEveryKindArriveAsGiven) {
    if (!bulkLoads())
        GTEST_SKIP() << "this engine has no bulk loader";
    // Tipos has its own columns, so its load is built directly rather than through makeLoad.
    run(db(),
        QStringLiteral("CREATE TABLE Tipos (ID INTEGER NOT NULL PRIMARY KEY, Grande BIGINT, Valor DOUBLE, "
                       "Dia DATE, Hora TIME, Momento DATETIME(3))"));
    struct Row {
        const char* name;
        QVariant big;
        double value;
        QDate day;
        QTime hour;
        QDateTime moment;
    };
    // Each row carries edge values. They include a 64-bit number one above 2^53, which a double
    // would round, the smallest subnormal double, a leap day, and the first and last four-digit
    // years. There are also milliseconds below 100, which must keep their leading zeros.
    const Row rows[] = {
        {"one-digit parts, milliseconds below 100", QVariant(qint64(9007199254740993)), 1e20,
         QDate(2026, 1, 2), QTime(7, 5, 9), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89))},
        {"an int, the last second of a year", QVariant(int(-2147483647)), 5e-324, QDate(1999, 12, 31),
         QTime(23, 59, 59), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999))},
        {"unsigned kinds, no milliseconds", QVariant(quint64(18446744073709551ULL)), -0.000123,
         QDate(2000, 2, 29), QTime(0, 0, 0), QDateTime(QDate(2000, 2, 29), QTime(0, 0, 0))},
        {"a bool, the first and last years of four digits", QVariant(true), 123456789012.5, QDate(1000, 1, 1),
         QTime(12, 0, 0), QDateTime(QDate(9999, 12, 31), QTime(12, 30, 0, 5))},
    };
    // No constant list is given, so every column of Tipos is bound.
    BulkLoad load(db(), QStringLiteral("Tipos"),
                  {QStringLiteral("ID"), QStringLiteral("Grande"), QStringLiteral("Valor"),
                   QStringLiteral("Dia"), QStringLiteral("Hora"), QStringLiteral("Momento")});
    int id = 0;
    for (const Row& row : rows)
        load.add({++id, row.big, row.value, row.day, row.hour, row.moment});
    // A 32-bit unsigned number, a short.
    load.add({++id, QVariant(quint32(4000000000U)), QVariant(short(-7)), QVariant(), QVariant(), QVariant()});
    // This row binds a quint32 above the int range and a short into the DOUBLE column. It leaves
    // the date and time columns null.
    load.load();

    const auto value = [this](const char* column, int row) {
        return valueOf(db(), QStringLiteral("Tipos"), QString::fromLatin1(column), row);
    };
    id = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ++id;
        // Both sides go through toLongLong. So the bool compares as 1, and the int and unsigned
        // kinds compare as their numeric values.
        EXPECT_EQ(value("Grande", id).toLongLong(), row.big.toLongLong());
        EXPECT_EQ(value("Valor", id).toDouble(), row.value);
        EXPECT_EQ(value("Dia", id).toDate(), row.day);
        EXPECT_EQ(value("Hora", id).toTime(), row.hour);
        EXPECT_EQ(value("Momento", id).toDateTime(), row.moment);
    }
    ++id;
    // The quint32 value must not wrap to a negative number, and the short must read back from the
    // DOUBLE column as -7.0.
    EXPECT_EQ(value("Grande", id).toLongLong(), 4000000000LL);
    EXPECT_EQ(value("Valor", id).toDouble(), -7.0);
}

// Each case loads a good row (ID 2) and then a bad one inside a transaction. The load must throw,
// naming the LOAD DATA statement. Once the transaction's scope closes, only the row inserted
// before it may remain.
TEST_P(BulkLoadTest, ARowTheServerWouldSkipOrChangeFailsTheLoadAndTheTransactionTakesNothing) {
    if (!bulkLoads())
        GTEST_SKIP() << "this engine has no bulk loader";
    run(db(), QStringLiteral("INSERT INTO Carga (ID, Nome) VALUES (1, 'existente')"));
    struct Case {
        const char* name;
        QVariantList row;
        const char* message;
    } cases[] = {
        {"a duplicate key", {1, QStringLiteral("repetido"), 1.0, QVariant()}, "1 de 2"},
        {"a text longer than its column",
         {3, QStringLiteral("vinte e um caracteres"), 1.0, QVariant()},
         "2 de 2"},
        {"a number that is not one", {3, QStringLiteral("x"), QStringLiteral("abc"), QVariant()}, "2 de 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            store::Transaction transaction(db());
            BulkLoad load = makeLoad();
            load.add({2, QStringLiteral("bom"), 2.0, QVariant()});
            load.add(c.row);
            try {
                load.load();
                // Reached only when load returns normally instead of throwing.
                ADD_FAILURE() << "the load did not fail";
            } catch (const store::DbError& e) {
                // The message must contain the phrase given for the case, and the error must carry
                // the failed statement.
                EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.message)))
                    << e.message().toStdString();
                EXPECT_TRUE(e.statement().startsWith(QStringLiteral("LOAD DATA")))
                    << e.statement().toStdString();
            }
        }
        // Checked after every case, so rows left by one case would also fail the cases after it.
        EXPECT_EQ(rowCount(), 1);
        EXPECT_EQ(valueOf(db(), QStringLiteral("Carga"), QStringLiteral("Nome"), 1).toString(),
                  QStringLiteral("existente"));
    }
}

// The rows of a load go again into another table from the same file: each
// field into its column or skipped, a text cut in characters where the column
// is narrower, nulls kept; once a row is added the file holds only new rows.
TEST_P(BulkLoadTest, TheRowsOfALoadGoAgainIntoAnotherTableFromTheSameFile) {
    if (!bulkLoads())
        GTEST_SKIP() << "this engine has no bulk loader";
    run(db(), QStringLiteral("CREATE TABLE Copia (ID INTEGER NOT NULL PRIMARY KEY, Nome VARCHAR(5), "
                             "Fixo CHAR(1))"));
    // The four fields of the file are taken in order. The first goes into ID and the second into
    // Nome, cut to 5 characters. The empty entries skip the last two fields, Valor and Quando,
    // which Copia lacks.
    const QList<store::Dialect::ReloadField> fields{
        {QStringLiteral("ID")}, {QStringLiteral("Nome"), 5}, {}, {}};
    // The copy gets Fixo as 'C', so its rows differ from the 'T' that the first load gave Carga.
    const QList<BulkLoad::Constant> fixed{{QStringLiteral("Fixo"), QStringLiteral("'C'")}};
    BulkLoad load = makeLoad();
    // With nothing loaded yet, reload returns false instead of sending a statement.
    EXPECT_FALSE(load.reload(QStringLiteral("Copia"), fields, fixed));  // nothing loaded yet
    const QDateTime when(QDate(2026, 12, 12), QTime(8, 30, 15));
    load.add({1, QStringLiteral("Saída Usuários"), 1.5, when});
    load.add({2, QVariant(), QVariant(), QVariant()});
    load.add({3, QStringLiteral("d'Á\\"), 2.5, when});
    load.load();
    // reloadableRows counts the rows of the last load still held in the file: the three just
    // loaded.
    EXPECT_EQ(load.reloadableRows(), 3);
    EXPECT_TRUE(load.reload(QStringLiteral("Copia"), fields, fixed));

    const QString copy = QStringLiteral("Copia");
    // "Saída Usuários" cut to 5 characters gives "Saída". The cut counts characters, not UTF-8
    // bytes, where the accented letter takes two.
    EXPECT_EQ(valueOf(db(), copy, QStringLiteral("Nome"), 1).toString(), QStringLiteral("Saída"));
    EXPECT_TRUE(valueOf(db(), copy, QStringLiteral("Nome"), 2).isNull());
    // "d'Á\\" is four characters (d, quote, accented A, backslash), so it fits whole and comes
    // back unchanged.
    EXPECT_EQ(valueOf(db(), copy, QStringLiteral("Nome"), 3).toString(), QStringLiteral("d'Á\\"));
    for (const int id : {1, 2, 3})
        EXPECT_EQ(valueOf(db(), copy, QStringLiteral("Fixo"), id).toString(), QStringLiteral("C"));
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT COUNT(*) FROM Copia")).value(0), 3);

    // A new row starts the file again: only the rows of the next load go.
    load.add({4, QStringLiteral("novo"), 0.5, when});
    // Adding a row starts the file again and drops the loaded rows. The count falls to 0, and
    // reload refuses until the next load.
    EXPECT_EQ(load.reloadableRows(), 0);
    EXPECT_FALSE(load.reload(QStringLiteral("Copia"), fields, fixed));
    load.load();
    EXPECT_TRUE(load.reload(QStringLiteral("Copia"), fields, fixed));
    // Copia gains only row 4, on top of its three, and Carga now holds four rows.
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT COUNT(*) FROM Copia")).value(0), 4);
    EXPECT_EQ(rowCount(), 4);
}

// A second load is checked as the first: a row the other table refuses fails
// it, and the caller's transaction takes neither load.
TEST_P(BulkLoadTest, ARowTheOtherTableRefusesFailsTheSecondLoadAndTheTransactionTakesNothing) {
    if (!bulkLoads())
        GTEST_SKIP() << "this engine has no bulk loader";
    // Copia already holds ID 2, so the second row of the reload is a duplicate.
    run(db(), QStringLiteral("CREATE TABLE Copia (ID INTEGER NOT NULL PRIMARY KEY, Nome VARCHAR(20))"));
    run(db(), QStringLiteral("INSERT INTO Copia (ID, Nome) VALUES (2, 'existente')"));
    // No width is given for Nome here, so it goes uncut. The last two fields are skipped.
    const QList<store::Dialect::ReloadField> fields{{QStringLiteral("ID")}, {QStringLiteral("Nome")}, {}, {}};
    {
        store::Transaction transaction(db());
        BulkLoad load = makeLoad();
        load.add({1, QStringLiteral("um"), 1.0, QVariant()});
        load.add({2, QStringLiteral("dois"), 2.0, QVariant()});
        // The first load succeeds into Carga, but only inside the open transaction.
        load.load();
        try {
            load.reload(QStringLiteral("Copia"), fields, {});
            ADD_FAILURE() << "the second load did not fail";
        } catch (const store::DbError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("1 de 2"))) << e.message().toStdString();
        }
        // A failed reload leaves nothing to reload.
        EXPECT_EQ(load.reloadableRows(), 0);
    }
    // Neither load outlives the transaction: Carga is empty, and Copia keeps only its earlier row,
    // unchanged.
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT COUNT(*) FROM Copia")).value(0), 1);
    EXPECT_EQ(valueOf(db(), QStringLiteral("Copia"), QStringLiteral("Nome"), 2).toString(),
              QStringLiteral("existente"));
}

TEST_P(BulkLoadTest, AValueOfAKindTheFileCannotCarryIsRefusedBeforeAnythingIsSent) {
    if (!bulkLoads())
        GTEST_SKIP() << "this engine has no bulk loader";
    BulkLoad load = makeLoad();
    // Both adds throw at once: the first because the file cannot carry a QByteArray, the second
    // because it gives two values for four bound columns.
    EXPECT_THROW(load.add({1, QByteArray("bytes"), 1.0, QVariant()}), store::DbError);
    EXPECT_THROW(load.add({1, QStringLiteral("poucos")}), store::DbError);
}

// The id of a process that has ended.
qint64 deadProcessId() {
    const pid_t child = fork();
    // _exit ends the child without running the exit handlers or flushing the buffers it copied
    // from the test process.
    if (child == 0)
        _exit(0);
    // Reaping the child makes sure it has ended before its id is used as a dead process's id.
    waitpid(child, nullptr, 0);
    return child;
}

// A load's file is readable by its owner only and carries the process id;
// what a killed process left is removed at the first check of the next one
// (files of earlier versions, without the id, when no process holds them
// open), and nothing else is: the files of live processes, of other users,
// and names this program does not make.
TEST_P(BulkLoadTest, TheFilesOfALoadArePrivateAndTheLeftoversOfDeadProcessesGo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Loads here make their files in this fresh folder, as the check near the end shows, so files
    // elsewhere are never touched.
    ScopedEnvironment temporary("TMPDIR", QFile::encodeName(folder.path()));
    const QDir dir(folder.path());
    const qint64 dead = deadProcessId();
    const qint64 own = QCoreApplication::applicationPid();
    // The current file form carries a process id between the prefix and six random characters. The
    // earlier form below lacks the id.
    const QString leftover = QStringLiteral("zelvar-carga-%1-Ab3xQz.tsv").arg(dead);
    const QString earlierLeftover = QStringLiteral("zelvar-carga-Zz0aBc.tsv");
    const QString earlierHeld = QStringLiteral("zelvar-carga-Hd7nQp.tsv");
    // These must survive: a file of this live process, one of process 1, an earlier-form file held
    // open, and a .csv name that this program does not make.
    const QStringList kept{QStringLiteral("zelvar-carga-%1-Kp9wLm.tsv").arg(own),
                           QStringLiteral("zelvar-carga-1-Zz0aBc.tsv"), earlierHeld,
                           QStringLiteral("zelvar-carga-%1-Ab3xQz.csv").arg(dead)};
    QString otherUsers;
    for (const QString& name : QStringList{leftover, earlierLeftover} + kept) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("7\tVenda\n");
    }
    // Only root can hand a file to another owner, so this case runs only as root. The file carries
    // the dead process's id and must still survive.
    if (geteuid() == 0) {
        otherUsers = QStringLiteral("zelvar-carga-%1-Ot4erU.tsv").arg(dead);
        QFile file(dir.filePath(otherUsers));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_EQ(chown(QFile::encodeName(file.fileName()).constData(), 65534, 65534), 0);
    }

    QFile held(dir.filePath(earlierHeld));
    // Keeping earlierHeld open is what makes it an earlier-form file in use, which removeLeftovers
    // must spare.
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));

    // The dead process's file and the unheld earlier-form file go, and nothing else: 2.
    EXPECT_EQ(BulkLoad::removeLeftovers(), 2);
    EXPECT_FALSE(dir.exists(leftover));
    EXPECT_FALSE(dir.exists(earlierLeftover));
    for (const QString& name : kept)
        EXPECT_TRUE(dir.exists(name)) << name.toStdString();
    if (!otherUsers.isEmpty())
        EXPECT_TRUE(dir.exists(otherUsers));

    const QStringList before = dir.entryList(QDir::Files);
    {
        BulkLoad load = makeLoad();
        load.add({53, QStringLiteral("Saída"), 1.25, QVariant()});
        // A load's file exists once the first row is added, before any load is sent.
        QStringList created = dir.entryList(QDir::Files);
        for (const QString& name : before)
            created.removeOne(name);
        ASSERT_EQ(created.size(), 1);
        EXPECT_TRUE(created.first().startsWith(QStringLiteral("zelvar-carga-%1-").arg(own)))
            << created.first().toStdString();
        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(dir.filePath(created.first())).constData(), &status), 0);
        // Only the owner may read and write the file.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    // Destroying the load removes its file, leaving the folder as it was before.
    EXPECT_EQ(dir.entryList(QDir::Files), before);
}

ZELVAR_INSTANTIATE_FOR_ENGINES(BulkLoadTest);

}  // namespace
}  // namespace zelvar::test

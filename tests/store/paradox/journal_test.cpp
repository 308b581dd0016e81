// A batch written through the journal is either wholly in the files or not
// at all, whatever point a crash interrupts it at.

#include "store/paradox/journal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "store/error.h"

namespace zelvar::store::paradox {
namespace {

// Thrown from the onStage hook to stop apply or recover at a chosen stage, as a crash would.
struct Crash {};

// A missing file reads as "<missing>", so a file that does not exist never compares equal to an
// empty one.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class JournalTest : public ::testing::Test {
protected:
    // Each test, and each round of the crash test, starts from A.DB of 4096 'a' bytes and A.PX of
    // 2048 'p' bytes, with no A.MB.
    void SetUp() override {
        write(QStringLiteral("A.DB"), QByteArray(4096, 'a'));
        write(QStringLiteral("A.PX"), QByteArray(2048, 'p'));
    }

    QString file(const QString& name) const { return QDir(folder_.path()).filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }

    // A block rewritten, the table grown by a block, a header patched last,
    // and a .MB the batch creates.
    QList<WritePlan> batch() const {
        // Five patches in this order, indices 0 to 4: create A.MB, rewrite the A.DB block at 2048,
        // extend A.DB at 4096, rewrite the A.PX block, then the A.DB header. After the batch A.DB
        // is 16 'H' + 2032 'a' + 2048 'B' + 2048 'N' = 6144 bytes.
        WritePlan table;
        table.patches = {{file(QStringLiteral("A.MB")), 0, QByteArray(300, 'm')},
                         {file(QStringLiteral("A.DB")), 2048, QByteArray(2048, 'B')},
                         {file(QStringLiteral("A.DB")), 4096, QByteArray(2048, 'N')},
                         {file(QStringLiteral("A.PX")), 2048, QByteArray(2048, 'I')},
                         {file(QStringLiteral("A.DB")), 0, QByteArray(16, 'H')}};
        return {table};
    }

    QList<QByteArray> files() const {
        return {contentsOf(file(QStringLiteral("A.DB"))), contentsOf(file(QStringLiteral("A.PX"))),
                contentsOf(file(QStringLiteral("A.MB")))};
    }

    QTemporaryDir folder_;
};

TEST_F(JournalTest, AWholeBatchLandsAndTheJournalGoes) {
    Journal(folder_.path()).apply(batch());
    QByteArray table =
        QByteArray(16, 'H') + QByteArray(2032, 'a') + QByteArray(2048, 'B') + QByteArray(2048, 'N');
    EXPECT_EQ(files(), (QList<QByteArray>{table, QByteArray(2048, 'p') + QByteArray(2048, 'I'),
                                          QByteArray(300, 'm')}));
    // A fresh Journal on the same folder gives the same path, so the path depends only on the
    // folder; neither the journal nor its .tmp file may remain.
    EXPECT_FALSE(QFile::exists(Journal(folder_.path()).path()));
    EXPECT_FALSE(QFile::exists(Journal(folder_.path()).path() + QStringLiteral(".tmp")));
}

// Each crash point, then the next start: before the seal the files are as
// they were; from the seal on, as after the batch.
TEST_F(JournalTest, ACrashAtAnyPointLeavesTheFilesBeforeOrAfterTheBatch) {
    const QList<QByteArray> before = files();
    Journal(folder_.path()).apply(batch());
    const QList<QByteArray> after = files();
    struct Point {
        JournalStage stage;
        int index;
        bool batchHappens;
    };
    // Written at index 0 is before the seal, so the batch is dropped; from Sealed on, and at the
    // first, middle and last patch, recovery completes it.
    const QList<Point> points = {{JournalStage::Written, 0, false},
                                 {JournalStage::Sealed, 0, true},
                                 {JournalStage::Patched, 0, true},
                                 {JournalStage::Patched, 2, true},
                                 {JournalStage::Patched, 4, true}};
    for (const Point& point : points) {
        SCOPED_TRACE(testing::Message() << "stage " << int(point.stage) << " patch " << point.index);
        // SetUp is called again to rewrite A.DB and A.PX, and A.MB is removed, putting the folder
        // back to its state before the batch.
        SetUp();
        QFile::remove(file(QStringLiteral("A.MB")));
        ASSERT_EQ(files(), before);

        Journal crashing(folder_.path());
        crashing.onStage = [&](JournalStage stage, int index) {
            if (stage == point.stage && index == point.index)
                throw Crash{};
        };
        EXPECT_THROW(crashing.apply(batch()), Crash);

        // recover returns true in these cases only when it finished a sealed batch; the journal
        // file is gone either way, and a second recover finds nothing to do.
        EXPECT_EQ(Journal(folder_.path()).recover(), point.batchHappens);
        EXPECT_EQ(files(), point.batchHappens ? after : before);
        EXPECT_FALSE(QFile::exists(crashing.path()));
        EXPECT_FALSE(Journal(folder_.path()).recover());
    }
}

TEST_F(JournalTest, ACrashWhileFinishingABatchIsFinishedAtTheNextStart) {
    Journal crashing(folder_.path());
    crashing.onStage = [](JournalStage stage, int index) {
        if (stage == JournalStage::Patched && index == 1)
            throw Crash{};
    };
    EXPECT_THROW(crashing.apply(batch()), Crash);
    // The same Journal still carries its hook, so its recover stops at patch 1 again; a fresh
    // Journal then completes it, leaving the header written and A.DB grown to 4096 + 2048 = 6144
    // bytes.
    EXPECT_THROW(crashing.recover(), Crash);  // the start that finishes it crashes too
    EXPECT_TRUE(Journal(folder_.path()).recover());
    EXPECT_EQ(contentsOf(file(QStringLiteral("A.DB"))).left(16), QByteArray(16, 'H'));
    EXPECT_EQ(contentsOf(file(QStringLiteral("A.DB"))).size(), 6144);
}

// A new apply first finishes the batch sealed before the crash: the tail from 4096 holds the first
// batch's 'N' bytes, and the header holds 'Z' because the new patch lands after the old 'H'.
TEST_F(JournalTest, TheNextBatchFinishesTheOneACrashLeftFirst) {
    Journal crashing(folder_.path());
    crashing.onStage = [](JournalStage stage, int) {
        if (stage == JournalStage::Sealed)
            throw Crash{};
    };
    EXPECT_THROW(crashing.apply(batch()), Crash);

    WritePlan next;
    next.patches = {{file(QStringLiteral("A.DB")), 0, QByteArray(16, 'Z')}};
    Journal(folder_.path()).apply({next});
    const QByteArray table = contentsOf(file(QStringLiteral("A.DB")));
    EXPECT_EQ(table.left(16), QByteArray(16, 'Z'));
    EXPECT_EQ(table.mid(4096), QByteArray(2048, 'N'));
}

TEST_F(JournalTest, ADamagedJournalStopsEveryWriteAndStays) {
    Journal crashing(folder_.path());
    crashing.onStage = [](JournalStage stage, int) {
        if (stage == JournalStage::Sealed)
            throw Crash{};
    };
    EXPECT_THROW(crashing.apply(batch()), Crash);
    QFile journal(crashing.path());
    ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
    // One byte at offset 40 is overwritten to damage the sealed journal.
    journal.seek(40);
    journal.write("x");
    journal.close();
    const QList<QByteArray> before = files();

    try {
        Journal(folder_.path()).recover();
        FAIL() << "a damaged journal was put";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Data);
        EXPECT_TRUE(e.message().contains(QStringLiteral("ZELVAR.JNL"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("danificado"))) << e.message().toStdString();
    }
    // The damaged journal is kept and blocks later batches too, and the table files stay as they
    // were.
    EXPECT_THROW(Journal(folder_.path()).apply(batch()), DbError);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(QFile::exists(crashing.path()));
}

// One patch aimed at a file in another folder makes the whole batch fail with a Data error before
// anything is written: no table changes, no B.DB and no journal left behind.
TEST_F(JournalTest, APatchOutsideTheFolderWritesNothing) {
    QTemporaryDir elsewhere;
    QList<WritePlan> plans = batch();
    plans.first().patches.append({QDir(elsewhere.path()).filePath(QStringLiteral("B.DB")), 0, "x"});
    const QList<QByteArray> before = files();
    try {
        Journal(folder_.path()).apply(plans);
        FAIL() << "a file outside the folder was accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Data);
    }
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(QFile::exists(QDir(elsewhere.path()).filePath(QStringLiteral("B.DB"))));
    EXPECT_FALSE(QFile::exists(Journal(folder_.path()).path()));
}

}  // namespace
}  // namespace zelvar::store::paradox

// Changes planned on copies of the engine-written samples, put into the
// files and read back by the reader field by field; after each, the header
// against the block chain and, for keyed tables, the .PX against the data
// blocks, both checked from the bytes alone.
#include "store/paradox/table_writer.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <functional>

#include "sample_copy.h"
#include "store/paradox/block_chain.h"
#include "store/paradox/header.h"
#include "store/paradox/sql_value.h"
#include "store/paradox/table.h"
#include "written_tables.h"

namespace zelvar::test {
namespace {

using store::DbError;
using store::paradox::BlockChain;
using store::paradox::FilePatch;
using store::paradox::planTableWrite;
using store::paradox::Record;
using store::paradox::signatureOf;
using store::paradox::SqlValue;
using store::paradox::sqlValueOf;
using store::paradox::Table;
using store::paradox::TableChangedError;
using store::paradox::TableChanges;
using store::paradox::TableHeader;
using store::paradox::WritePlan;

// Only the double slot is meaningful for a Real value; the integer slot is left at 0 and the byte
// array empty.
SqlValue real(double v) {
    return {SqlValue::Kind::Real, 0, v, {}};
}
SqlValue text(const QString& v) {
    // The text travels as UTF-8 bytes whatever the table's code page, so encoding into the table's
    // characters is the writer's job.
    return {SqlValue::Kind::Text, 0, 0, v.toUtf8()};
}

QList<Record> rowsOf(const QString& path) {
    return Table(path).readAll();
}

// Turns a record the reader returned back into the values SQL would bind, field by field, so a row
// can be re-submitted as an insert or update exactly as SQL saw it.
QList<SqlValue> sqlRow(const QString& path, const Record& record) {
    const Table table(path);
    QList<SqlValue> values;
    for (qsizetype i = 0; i < record.size(); ++i)
        values.append(sqlValueOf(table.fields()[i], record[i]));
    return values;
}

TableChanges changesOf(const QString& path) {
    // The signature taken here is what planning compares against later, so changes built before
    // another write are refused as stale (see ATableChangedSinceItWasReadIsNotWritten).
    TableChanges changes;
    changes.basedOn = signatureOf(path);
    return changes;
}

void write(const QString& path, const TableChanges& changes) {
    // Planning does all the checks and can throw before anything is touched; only applying the
    // plan changes the files.
    applyPlan(planTableWrite(path, changes));
}

QByteArray headerOf(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the first 0x78 bytes, the span the tests compare before and after a write or a refused
    // plan.
    return file.read(0x78);
}

// A number of the decimal table that no sample row holds.
double decimalValue(int i) {
    // For example i = 0 gives -1000.375 and i = 2 gives -985.875; each step adds 7.25.
    return i * 7.25 - 1000.375;
}

class ParadoxTableWriter : public ::testing::Test {
protected:
    // Each test gets its own copies of the samples, and the paths below are built from it; members
    // are initialised in declaration order, so this field must stay above them.
    SampleCopy samples;
    const QString decimal = samples.path(QStringLiteral("db/DECIMAL.DB"));
    const QString orders = samples.path(QStringLiteral("db/ORDERS.DB"));
    const QString ordersIndex = samples.path(QStringLiteral("db/ORDERS.PX"));

    // Inserts into the decimal table (one number a row) and returns the rows expected after.
    QList<Record> insertDecimals(int first, int count) {
        // Taken before the write so the expected list is the old rows followed by the new ones in
        // insertion order, which is where an unkeyed table puts them.
        QList<Record> expected = rowsOf(decimal);
        TableChanges changes = changesOf(decimal);
        for (int i = first; i < first + count; ++i) {
            changes.inserts.append({real(decimalValue(i))});
            expected.append(Record{decimalValue(i)});
        }
        write(decimal, changes);
        return expected;
    }

    // Rows are numbered as they were before this call; expected is updated to the rows that should
    // remain.
    void deleteDecimals(QList<Record>& expected, const QList<qsizetype>& rows) {
        TableChanges changes = changesOf(decimal);
        changes.deletes = rows;
        write(decimal, changes);
        QList<qsizetype> sorted = rows;
        // Removing from the highest index down keeps the lower indices valid: for {0, 4, 341} the
        // entries at 341, then 4, then 0 are removed, all counted in the original list.
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        for (const qsizetype row : sorted)
            expected.removeAt(row);
    }

    // An order like the first one under another number.
    QList<SqlValue> orderNumbered(double number) {
        // Field 0 is the key, so only it differs from the first order and the rest stays a valid
        // row.
        QList<SqlValue> values = sqlRow(orders, rowsOf(orders).first());
        values[0] = real(number);
        return values;
    }

    QList<double> orderNumbers() {
        QList<double> numbers;
        for (const Record& record : rowsOf(orders))
            numbers.append(record[0].toDouble());
        return numbers;
    }
};

TEST_F(ParadoxTableWriter, UnkeyedInsertsFillTheLastBlockThenNewBlocks) {
    const QByteArray before = headerOf(decimal);
    const qint64 size = QFileInfo(decimal).size();
    QList<Record> expected = insertDecimals(0, 2);
    EXPECT_EQ(rowsOf(decimal), expected);
    EXPECT_EQ(expectHeaderMatchesChain(decimal), QList<int>({1}));
    EXPECT_EQ(QFileInfo(decimal).size(), size);
    const QByteArray after = headerOf(decimal);
    // Both counters go up by exactly one for a write; the modulo lets a counter at 255 wrap to 0.
    EXPECT_EQ(static_cast<unsigned char>(after[0x2D]), (static_cast<unsigned char>(before[0x2D]) + 1) % 256);
    EXPECT_EQ(static_cast<unsigned char>(after[0x2E]), (static_cast<unsigned char>(before[0x2E]) + 1) % 256);
    // Everything but the counters, the chain's words and the time stays as read.
    for (int at = 0; at < 0x78; ++at)
        if (!(at >= 0x06 && at < 0x12) && at != 0x2D && at != 0x2E && !(at >= 0x60 && at < 0x64)) {
            // The byte-by-byte comparison skips only the ranges excluded by the condition above.
            EXPECT_EQ(after[at], before[at]) << "header byte " << at;
        }

    // 340 records of 8 bytes fill a 2 KB block: 11 + 335 need a second one.
    expected = insertDecimals(2, 335);
    // With 9 sample rows, 2 then 335 inserts make 346 rows, six more than one block holds, so the
    // chain grows to blocks 1 and 2.
    EXPECT_EQ(rowsOf(decimal), expected);
    EXPECT_EQ(expectHeaderMatchesChain(decimal), QList<int>({1, 2}));
}

// Records appended to an unkeyed table are planned from its last block
// alone: the same blocks, counts and links as from the whole chain, over a
// block that fills and new ones after it.
TEST_F(ParadoxTableWriter, AppendsPlannedFromTheLastBlockAreThoseOfTheWholeChain) {
    // With the 9 sample rows this makes 409: 340 in block 1 and 69 in block 2.
    insertDecimals(0, 400);  // blocks 1 and 2, the second part full
    QFile file(decimal);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const TableHeader header = Table(decimal).header();
    const int last = header.lastBlock;
    ASSERT_EQ(last, 2);
    BlockChain whole(decimal, header, bytes);
    // The tail chain sees only the bytes of the last block, located by the header alone.
    BlockChain tail = BlockChain::fromLastBlock(
        decimal, header, last,
        bytes.mid(header.headerSize + (last - 1) * header.blockSize, header.blockSize));
    for (int i = 0; i < 700; ++i) {
        // Byte values run from 1 to 251 and are never zero, so each record differs from its
        // neighbours and a misplaced record shows in the patch bytes.
        const QByteArray record(header.recordSize, static_cast<char>(i % 251 + 1));
        whole.append(record);
        tail.append(record);
    }
    // 700 appends after block 2's 69 records fill it with 271, fill a third block with 340 and
    // leave 89 in a fourth, so both chains must agree across a filled block and new ones.
    EXPECT_EQ(tail.recordCount(), whole.recordCount());
    EXPECT_EQ(tail.firstNumber(), whole.firstNumber());
    EXPECT_EQ(tail.lastNumber(), whole.lastNumber());
    EXPECT_EQ(tail.fileBlocks(), whole.fileBlocks());
    const QList<FilePatch> expected = whole.patches();
    const QList<FilePatch> patches = tail.patches();
    ASSERT_EQ(patches.size(), expected.size());
    for (qsizetype i = 0; i < patches.size(); ++i) {
        EXPECT_EQ(patches[i].offset, expected[i].offset);
        EXPECT_TRUE(patches[i].bytes == expected[i].bytes) << "patch " << i;
    }
    // A chain built from its last block cannot delete.
    EXPECT_THROW(tail.remove({{0, 0}}), std::logic_error) << "a chain read from its end only appends";
}

TEST_F(ParadoxTableWriter, DeletesCloseTheGapAndAnEmptiedBlockLeavesTheChain) {
    QList<Record> expected = insertDecimals(0, 340);  // 349 rows: 340 in block 1, 9 in block 2
    // Row 341 is in block 2 (rows 340 to 348); afterwards block 1 holds 338 rows and block 2 holds
    // 8.
    deleteDecimals(expected, {0, 4, 341});
    EXPECT_EQ(rowsOf(decimal), expected);
    EXPECT_EQ(expectHeaderMatchesChain(decimal), QList<int>({1, 2}));

    // Every row of the first block: the records of the second move into it.
    QList<qsizetype> firstBlock;
    // These 338 row numbers are the whole of block 1 after the previous deletes.
    for (qsizetype row = 0; row < 338; ++row)
        firstBlock.append(row);
    deleteDecimals(expected, firstBlock);
    EXPECT_EQ(rowsOf(decimal), expected);
    // Block 2's 8 records now live in block 1 and block 2 is gone from the chain.
    EXPECT_EQ(expectHeaderMatchesChain(decimal), QList<int>({1}));

    expected = insertDecimals(500, 3);
    EXPECT_EQ(rowsOf(decimal), expected);
    EXPECT_EQ(expectHeaderMatchesChain(decimal), QList<int>({1}));
}

TEST_F(ParadoxTableWriter, DeletingEveryRowThenInserting) {
    QList<Record> expected = rowsOf(decimal);
    // The deletes are given out of order and cover all 9 sample rows; the writer must not depend
    // on their order.
    deleteDecimals(expected, {8, 0, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_TRUE(rowsOf(decimal).isEmpty());
    EXPECT_TRUE(expectHeaderMatchesChain(decimal).isEmpty());
    // An empty table has no first block; the header holds 0 there.
    EXPECT_EQ(Table(decimal).header().firstBlock, 0);

    // The table starts again at block 1.
    expected = insertDecimals(7, 2);
    EXPECT_EQ(rowsOf(decimal), expected);
    EXPECT_EQ(expectHeaderMatchesChain(decimal), QList<int>({1}));
}

TEST_F(ParadoxTableWriter, DeletingEveryRowOfAKeyedTableThenInserting) {
    const QString table = samples.path(QStringLiteral("fields/long.db"));
    const QString index = samples.path(QStringLiteral("fields/long.px"));
    TableChanges changes = changesOf(table);
    // All three rows of the keyed table, again out of order; the .PX must still match the now
    // empty data.
    changes.deletes = {2, 0, 1};
    write(table, changes);
    EXPECT_TRUE(rowsOf(table).isEmpty());
    EXPECT_TRUE(expectHeaderMatchesChain(table).isEmpty());
    expectIndexMatchesData(table, index);

    // NULL autoincrement keys take the numbers after the last handed out (3).
    TableChanges inserts = changesOf(table);
    // An empty SqlValue is NULL; for the autoincrement key it means "take the next number".
    inserts.inserts.append({SqlValue{}, real(-7)});
    inserts.inserts.append({SqlValue{}, SqlValue{}});
    write(table, inserts);
    const QList<Record> rows = rowsOf(table);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], Record({4, -7}));
    EXPECT_EQ(rows[1], Record({5, QVariant()}));
    // The counter holds the last number handed out, so after 4 and 5 it is 5.
    EXPECT_EQ(Table(table).header().autoIncrement, 5);
    EXPECT_EQ(expectHeaderMatchesChain(table), QList<int>({1}));
    expectIndexMatchesData(table, index);
}

TEST_F(ParadoxTableWriter, TheAutoincrementCounterCoversEveryNumberWritten) {
    const QString table = samples.path(QStringLiteral("fields/long.db"));  // numbers 1 to 3 handed out
    TableChanges changes = changesOf(table);
    // The key "40" is converted from text; the NULL after it then gets 41, not 4, because
    // numbering continues from the largest number written.
    changes.inserts.append({text(QStringLiteral("40")), real(1)});  // bound as text
    changes.inserts.append({SqlValue{}, real(2)});
    write(table, changes);
    QList<int> numbers;
    for (const Record& record : rowsOf(table))
        numbers.append(record[0].toInt());
    EXPECT_EQ(numbers, QList<int>({1, 2, 3, 40, 41}));
    EXPECT_EQ(Table(table).header().autoIncrement, 41);
    expectIndexMatchesData(table, samples.path(QStringLiteral("fields/long.px")));
}

TEST_F(ParadoxTableWriter, TextsOfAnEastAsianCodePage) {
    const QString table = samples.path(QStringLiteral("db/GENERAL.DB"));  // code page 936
    // Mixes Chinese characters with Portuguese accented letters; the check is that the whole
    // string reads back unchanged after being stored in the table's code page.
    const QString name = QStringLiteral("中文名称 Saída");
    TableChanges changes = changesOf(table);
    QList<SqlValue> values = sqlRow(table, rowsOf(table).first());
    // 977 is a key chosen to be new, so the row is found by it after the write reorders by key.
    values[0] = real(977);
    values[1] = text(name);
    changes.inserts.append(values);
    write(table, changes);
    const QList<Record> rows = rowsOf(table);
    const auto at =
        std::find_if(rows.cbegin(), rows.cend(), [](const Record& r) { return r[0].toInt() == 977; });
    ASSERT_NE(at, rows.cend());
    EXPECT_EQ((*at)[1].toString(), name);
    // The row sits among keyed rows, so the index is checked too.
    expectIndexMatchesData(table, samples.path(QStringLiteral("db/GENERAL.PX")));
}

TEST_F(ParadoxTableWriter, UpdatesRewriteTheRecordInPlace) {
    QList<Record> expected = rowsOf(decimal);
    TableChanges changes = changesOf(decimal);
    // An update pairs a row number with the full list of new values for that row.
    changes.updates.append({5, {real(-0.125)}});
    // Setting the only field of row 0 to NULL must read back as an invalid QVariant.
    changes.updates.append({0, {SqlValue{}}});
    write(decimal, changes);
    expected[5] = {-0.125};
    expected[0] = {QVariant()};
    EXPECT_EQ(rowsOf(decimal), expected);
    // Updates rewrite in place: the chain still has a single block.
    EXPECT_EQ(expectHeaderMatchesChain(decimal), QList<int>({1}));
}

// SQL sees some values with less than is stored (a time's milliseconds, a
// BCD's digits past a double's): a row updated with what SQL read of it
// keeps them.
TEST_F(ParadoxTableWriter, AnUpdateKeepsWhatSqlCouldNotSeeOfAnUnchangedValue) {
    const QString times = samples.path(QStringLiteral("fields/date5.db"));
    TableChanges insert = changesOf(times);
    // The time carries 250 milliseconds that the SQL view below drops.
    insert.inserts.append({text(QStringLiteral("2024-02-29")), text(QStringLiteral("10:00:00.250"))});
    write(times, insert);
    const qsizetype row = rowsOf(times).size() - 1;
    TableChanges update = changesOf(times);
    QList<SqlValue> seen = sqlRow(times, rowsOf(times)[row]);
    // SQL sees the time without its milliseconds.
    ASSERT_EQ(seen[1].bytes, "10:00:00");
    seen[0] = text(QStringLiteral("2024-03-01"));
    update.updates.append({row, seen});
    write(times, update);
    // Only the date changed; the unchanged time keeps its stored 250 ms rather than the 0 SQL
    // would have written.
    EXPECT_EQ(rowsOf(times)[row], Record({QDate(2024, 3, 1), QTime(10, 0, 0, 250)}));

    const QString bcd = samples.path(QStringLiteral("fields/bcd.db"));  // field C: 32 decimals
    TableChanges same = changesOf(bcd);
    same.updates.append({0, sqlRow(bcd, rowsOf(bcd)[0])});
    // Values identical to what SQL read, even with BCD digits a double cannot hold, produce an
    // empty plan: nothing is rewritten.
    EXPECT_TRUE(planTableWrite(bcd, same).isEmpty());
}

TEST_F(ParadoxTableWriter, KeyedInsertsKeepKeyOrderSplittingFullBlocks) {
    // 224 rows, 8 blocks of 28.
    QList<double> expected = orderNumbers();  // 8 full blocks of 28
    TableChanges changes = changesOf(orders);
    for (const double number : {1085.0, 2000.0, 1000.0})
        changes.inserts.append(orderNumbered(number));
    write(orders, changes);
    expected.append({1085.0, 2000.0, 1000.0});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(orderNumbers(), expected);
    // 1000 and 1085 split their blocks; 2000 goes after the last key into a block of its own.
    const QList<int> chain = expectHeaderMatchesChain(orders);
    // 8 blocks, plus one from each of the two splits, plus the new block for 2000, gives 11.
    EXPECT_EQ(chain.size(), 11);
    expectIndexMatchesData(orders, ordersIndex);
    EXPECT_EQ(rowsOf(orders).last()[0].toDouble(), 2000.0);
}

TEST_F(ParadoxTableWriter, KeyedUpdateThatChangesTheKeyMovesTheRecord) {
    const Record first = rowsOf(orders).first();
    TableChanges changes = changesOf(orders);
    QList<SqlValue> moved = sqlRow(orders, first);
    // Moving the key to 1085 places the record between 1084 and the keys after it; field 6 is
    // changed at the same time.
    moved[0] = real(1085);
    moved[6] = real(12.37);  // "Amount Paid"
    changes.updates.append({0, moved});
    write(orders, changes);
    const QList<Record> rows = rowsOf(orders);
    // The moved record has left the front of the table.
    EXPECT_EQ(rows.first()[0].toDouble(), 1002.0);
    const auto at =
        std::find_if(rows.cbegin(), rows.cend(), [](const Record& r) { return r[0].toDouble() == 1085.0; });
    ASSERT_NE(at, rows.cend());
    EXPECT_EQ((*(at - 1))[0].toDouble(), 1084.0);
    EXPECT_EQ((*at)[6].toDouble(), 12.37);
    // Fields not touched by the update travel with the record to its new place.
    EXPECT_EQ((*at)[1], first[1]);
    expectHeaderMatchesChain(orders);
    expectIndexMatchesData(orders, ordersIndex);
}

// Keys in an order this writer does not reproduce: an update that keeps its
// key and a delete place no record, and are written exactly.
TEST_F(ParadoxTableWriter, UpdatesThatKeepTheKeyAndDeletesOfATableInAnotherOrder) {
    const QString table = samples.path(QStringLiteral("db/HERCULES.DB"));
    QList<Record> expected = rowsOf(table);
    TableChanges changes = changesOf(table);
    QList<SqlValue> kept = sqlRow(table, expected[3]);
    kept[1] = text(QStringLiteral("texto novo, chave mantida"));
    changes.updates.append({3, kept});
    changes.deletes.append(0);
    write(table, changes);
    // The reader's record is edited the same way the update did, and row 0 is dropped to match the
    // delete.
    expected[3][1] = QStringLiteral("texto novo, chave mantida");
    expected.removeFirst();
    EXPECT_EQ(rowsOf(table), expected);
    expectHeaderMatchesChain(table);
    expectIndexMatchesData(table, samples.path(QStringLiteral("db/HERCULES.PX")));
}

TEST_F(ParadoxTableWriter, EmptyingTheFirstBlockOfAKeyedTable) {
    const QList<double> before = orderNumbers();
    TableChanges changes = changesOf(orders);
    // Rows 0 to 27, all 28 records of block 1.
    for (qsizetype row = 0; row < 28; ++row)  // the whole of block 1
        changes.deletes.append(row);
    write(orders, changes);
    EXPECT_EQ(orderNumbers(), before.mid(28));
    // Seven blocks remain, listed as the helper reports the chain.
    EXPECT_EQ(expectHeaderMatchesChain(orders), QList<int>({1, 3, 4, 5, 6, 7, 8}));
    expectIndexMatchesData(orders, ordersIndex);
}

TEST_F(ParadoxTableWriter, ManyBlocksMakeATwoLevelIndex) {
    // 145 entries of 14 bytes fill a 2 KB index block.
    TableChanges changes = changesOf(orders);
    // Keys run from 3000 to 9148.5 in steps of 1.5, all above the existing ones, so they pile up
    // past the sample's last block.
    for (int i = 0; i < 4100; ++i)
        changes.inserts.append(orderNumbered(3000 + i * 1.5));
    write(orders, changes);
    EXPECT_EQ(rowsOf(orders).size(), 224 + 4100);
    // More than 145 data blocks means one index block cannot list them all.
    EXPECT_GT(expectHeaderMatchesChain(orders).size(), 145);
    QFile index(ordersIndex);
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // Byte 0x20 of the index is read as its number of levels, per the comment.
    EXPECT_EQ(index.read(0x21).at(0x20), 2);  // levels
    expectIndexMatchesData(orders, ordersIndex);
}

TEST_F(ParadoxTableWriter, AnExistingKeyIsRefusedByName) {
    const QByteArray before = headerOf(orders);
    TableChanges changes = changesOf(orders);
    changes.inserts.append(orderNumbered(1013));
    try {
        // 1013 is already a key, so planning must throw before any file changes.
        planTableWrite(orders, changes);
        FAIL() << "a key already there was written";
    } catch (const DbError& error) {
        // The message names the field and the clashing value, and the table's path.
        EXPECT_TRUE(error.message().contains(QStringLiteral("Order No = 1013"))) << error.what();
        EXPECT_TRUE(error.message().contains(orders)) << error.what();
    }
    TableChanges update = changesOf(orders);
    // Giving row 3 a key another row already holds is refused the same way.
    update.updates.append({3, orderNumbered(1001)});
    EXPECT_THROW(planTableWrite(orders, update), DbError);
    // Neither refusal touched the header.
    EXPECT_EQ(headerOf(orders), before);
}

TEST_F(ParadoxTableWriter, MemosLongerThanTheLeaderGoToTheMbFile) {
    const QString memo = samples.path(QStringLiteral("fields/memo.db"));
    const QString mb = samples.path(QStringLiteral("fields/memo.mb"));
    const QList<Record> before = rowsOf(memo);
    const qint64 mbSize = QFileInfo(mb).size();
    QString longText;
    // Adds numbered pieces until the text reaches at least 5000 characters, far past what fits
    // beside the record.
    for (int i = 0; longText.size() < 5000; ++i)
        longText += QStringLiteral("Saída %1 dos usuários; ").arg(i);
    TableChanges changes = changesOf(memo);
    // Row 0 keeps its key and gets the long text as its memo.
    changes.updates.append({0, {sqlValueOf(Table(memo).fields()[0], before[0][0]), text(longText)}});
    // A NULL key on insert takes the next autoincrement number, here 3.
    changes.inserts.append({SqlValue{}, text(QStringLiteral("Usuários"))});
    write(memo, changes);
    QList<Record> rows = rowsOf(memo);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][1].toString(), longText);
    EXPECT_EQ(rows[1], before[1]);
    EXPECT_EQ(rows[2][0].toInt(), 3);  // the next autoincrement number
    EXPECT_EQ(rows[2][1].toString(), QStringLiteral("Usuários"));
    EXPECT_EQ(Table(memo).header().autoIncrement, 3);
    // The long memo grew the .MB file by 8192 bytes.
    EXPECT_EQ(QFileInfo(mb).size(), mbSize + 8192);
    expectIndexMatchesData(memo, samples.path(QStringLiteral("fields/memo.px")));

    // The same values again change nothing: no second copy of the memo.
    TableChanges again = changesOf(memo);
    again.updates.append({0, sqlRow(memo, rows[0])});
    // Resubmitting the rows as read yields an empty plan, so the memo is not stored a second time.
    EXPECT_TRUE(planTableWrite(memo, again).isEmpty());

    // Back into the leader.
    TableChanges shorter = changesOf(memo);
    shorter.updates.append(
        {0, {sqlValueOf(Table(memo).fields()[0], rows[0][0]), text(QStringLiteral("curto"))}});
    write(memo, shorter);
    EXPECT_EQ(rowsOf(memo)[0][1].toString(), QStringLiteral("curto"));
    // The short text goes back into the record, and the .MB keeps its size.
    EXPECT_EQ(QFileInfo(mb).size(), mbSize + 8192);
}

TEST_F(ParadoxTableWriter, ATableChangedSinceItWasReadIsNotWritten) {
    // The changes are built against the table as it is now, before another write changes it.
    const TableChanges stale = [&] {
        TableChanges changes = changesOf(decimal);
        changes.deletes.append(0);
        return changes;
    }();
    insertDecimals(0, 1);
    const QList<Record> rows = rowsOf(decimal);
    // The insert changed the signature, so the stale plan throws TableChangedError.
    EXPECT_THROW(planTableWrite(decimal, stale), TableChangedError);
    // The rows after the failed plan are the ones the insert left.
    EXPECT_EQ(rowsOf(decimal), rows);
}

TEST_F(ParadoxTableWriter, TablesItCannotKeepExactAreRefusedByName) {
    const struct {
        const char* table;
        const char* inMessage;
    } cases[] = {
        {"db/CUSTOMER.DB", "CUSTOMER.X06"},
        {"db/AREACODES.DB", "AREACODES.XG0"},
        {"db/HERCULES.DB", "ANSII850"},  // alpha keys in an order not of their bytes
    };
    for (const auto& c : cases) {
        const QString path = samples.path(QString::fromUtf8(c.table));
        const QByteArray before = headerOf(path);
        TableChanges changes = changesOf(path);
        // Each case copies the last row as an insert and deletes row 0, so both an insert and a
        // delete are asked for.
        changes.inserts.append(sqlRow(path, rowsOf(path).last()));
        changes.deletes.append(0);
        try {
            planTableWrite(path, changes);
            ADD_FAILURE() << c.table << " was written";
        } catch (const DbError& error) {
            // The message must name what blocks exact writing, a file or a sort order, as listed
            // per case.
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.inMessage))) << error.what();
            EXPECT_TRUE(error.message().contains(path)) << error.what();
        }
        // The refusal leaves the header as read.
        EXPECT_EQ(headerOf(path), before);
    }
}

TEST(ParadoxTableWriterRefusals, StatesItCannotWriteExactlyLeaveTheFilesAsTheyWere) {
    const struct {
        const char* name;
        const char* table;
        std::function<void(const SampleCopy&)> prepare;
        std::function<void(TableChanges&)> change;
        const char* inMessage;
    } cases[] = {
        {"write-protected", "db/DECIMAL.DB",
         [](const SampleCopy& s) { s.patch("db/DECIMAL.DB", 0x38, "\x01"); },
         [](TableChanges& c) { c.inserts.append({real(1)}); }, "protegida"},
        {"marked for rebuilding", "db/DECIMAL.DB",
         [](const SampleCopy& s) { s.patch("db/DECIMAL.DB", 0x14, "\x01"); },
         [](TableChanges& c) { c.inserts.append({real(1)}); }, "reconstrução"},
        {"a list of free blocks", "db/DECIMAL.DB",
         [](const SampleCopy& s) { s.patch("db/DECIMAL.DB", 0x4D, le16Bytes(1)); },
         [](TableChanges& c) { c.inserts.append({real(1)}); }, "blocos livres"},
        {"keyed without its index", "db/ORDERS.DB", [](const SampleCopy& s) { s.remove("db/ORDERS.PX"); },
         [](TableChanges& c) { c.deletes.append(0); }, "ORDERS.PX"},
        {"a row that is not there", "db/DECIMAL.DB", [](const SampleCopy&) {},
         [](TableChanges& c) { c.deletes.append(9); }, "linha 9"},
        {"a row deleted twice", "db/DECIMAL.DB", [](const SampleCopy&) {},
         [](TableChanges& c) {
             // Row 3 listed twice is refused rather than deleted once.
             c.deletes = {3, 3};
         },
         "linha 3"},
        {"too few values", "db/DECIMAL.DB", [](const SampleCopy&) {},
         [](TableChanges& c) { c.inserts.append(QList<SqlValue>()); }, "0 valores para 1"},
    };
    for (const auto& c : cases) {
        // A fresh copy per case, so one case's patched or removed file does not reach the next.
        const SampleCopy samples;
        // Each prepare step damages or alters the copy before the change is planned.
        c.prepare(samples);
        const QString path = samples.path(QString::fromUtf8(c.table));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The whole data file is kept, so the check below covers every byte, not only the header.
        const QByteArray before = file.readAll();
        TableChanges changes = changesOf(path);
        c.change(changes);
        try {
            planTableWrite(path, changes);
            // Planning must throw for every case; reaching here means it planned.
            ADD_FAILURE() << c.name << ": planned";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.inMessage)))
                << c.name << ": " << error.what();
        }
        file.seek(0);
        // Planning a refused change leaves the file byte for byte as it was.
        EXPECT_EQ(file.readAll(), before) << c.name;
    }
}

TEST_F(ParadoxTableWriter, ValuesTheTableCannotHoldAreRefusedNamingFieldAndValue) {
    const struct {
        int field;
        QString value;
        const char* inMessage;
    } cases[] = {
        {4, QStringLiteral("Transportadora"), "\"Transportadora\""},  // "Ship VIA", 7 characters
        {4, QStringLiteral("Ação"), "ã"},                             // not in code page 437
    };
    for (const auto& c : cases) {
        TableChanges changes = changesOf(orders);
        // 5000 is a new key, so only the value under test can make the insert fail.
        QList<SqlValue> values = orderNumbered(5000);
        // Field 4 is "Ship VIA"; each case puts one value into it that the table cannot hold.
        values[c.field] = text(c.value);
        changes.inserts.append(values);
        try {
            planTableWrite(orders, changes);
            ADD_FAILURE() << c.inMessage << " was written";
        } catch (const DbError& error) {
            // The message names the field and the value, or for the code page case the character
            // that cannot be encoded.
            EXPECT_TRUE(error.message().contains(QStringLiteral("Ship VIA"))) << error.what();
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.inMessage))) << error.what();
        }
    }
}

}  // namespace
}  // namespace zelvar::test

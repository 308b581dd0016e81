// Blobs written into the .MB of a copied sample and read back by the
// reader byte for byte; and the order a plan puts the files' bytes in.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "sample_copy.h"
#include "store/paradox/sql_value.h"
#include "store/paradox/table.h"
#include "store/paradox/table_writer.h"
#include "written_tables.h"

namespace zelvar::test {
namespace {

using store::paradox::planTableWrite;
using store::paradox::Record;
using store::paradox::signatureOf;
using store::paradox::SqlValue;
using store::paradox::Table;
using store::paradox::TableChanges;
using store::paradox::WritePlan;

SqlValue blob(const QByteArray& bytes) {
    return {SqlValue::Kind::Blob, 0, 0, bytes};
}

// Bytes that tell one position from another, zeros and 0xFF among them.
QByteArray pattern(int size, int seed) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed * 13 + i / 251) & 0xFF);
    return bytes;
}

int u16(const QByteArray& bytes, qint64 at) {
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

TEST(ParadoxBlobWriter, BlobsOfEverySizeComeBackByteForByte) {
    const SampleCopy samples;
    // A formatted memo with no leader: every byte of it goes to the .MB.
    const QString table = samples.path(QStringLiteral("fields/fmemo.db"));
    const QString mb = samples.path(QStringLiteral("fields/fmemo.mb"));
    const QByteArray mbBefore = [&] {
        QFile file(mb);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    ASSERT_EQ(Table(table).fields()[1].size, 10);
    // 9 header bytes and 4087 fill a 4 KB unit exactly; one more takes two.
    const struct {
        int size;
        int units;
    } sizes[] = {{1, 1}, {4087, 1}, {4088, 2}, {10000, 3}};
    TableChanges changes;
    changes.basedOn = signatureOf(table);
    QList<QByteArray> written;
    for (int i = 0; i < 4; ++i)
        written.append(pattern(sizes[i].size, i));
    const QList<Record> old = Table(table).readAll();
    for (int row = 0; row < 2; ++row)
        changes.updates.append(
            {row, {SqlValue{SqlValue::Kind::Integer, old[row][0].toInt(), 0, {}}, blob(written[row])}});
    changes.inserts.append({SqlValue{}, blob(written[2])});
    changes.inserts.append({SqlValue{}, blob(written[3])});
    applyPlan(planTableWrite(table, changes));

    const QList<Record> rows = Table(table).readAll();
    ASSERT_EQ(rows.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i][1].toByteArray(), written[i]) << sizes[i].size << " bytes";

    QFile file(mb);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // The old blocks stay as they were; the new ones follow them, one blob each.
    EXPECT_EQ(after.first(mbBefore.size()).mid(4096), mbBefore.mid(4096));
    qint64 at = mbBefore.size();
    for (const auto& size : sizes) {
        ASSERT_LT(at, after.size());
        EXPECT_EQ(after[at], 2);
        EXPECT_EQ(u16(after, at + 1), size.units);
        at += size.units * 4096;
    }
    EXPECT_EQ(at, after.size());
    // The header counts the four blobs written.
    EXPECT_EQ(u16(after, 3), u16(mbBefore, 3) + 4);
    EXPECT_EQ(after.first(3), mbBefore.first(3));
    EXPECT_EQ(after.mid(5, 4096 - 5), mbBefore.mid(5, 4096 - 5));
}

// Where a patch goes: the .MB's blocks, the data blocks, the index, then the headers, the .DB's last.
int rank(const store::paradox::FilePatch& patch) {
    const QString suffix = QFileInfo(patch.path).suffix().toLower();
    if (patch.offset == 0)
        return suffix == u"db" ? 5 : 4;
    if (suffix == u"mb")
        return 0;
    return suffix == u"db" ? 1 : 2;
}

TEST(ParadoxBlobWriter, APlanWritesBlobsFirstAndTheHeadersLast) {
    const SampleCopy samples;
    const QString table = samples.path(QStringLiteral("fields/memo.db"));
    TableChanges changes;
    changes.basedOn = signatureOf(table);
    changes.inserts.append(
        {SqlValue{}, SqlValue{SqlValue::Kind::Text, 0, 0, QString(3000, QChar(u'ç')).toUtf8()}});
    const WritePlan plan = planTableWrite(table, changes);
    QList<int> ranks;
    for (const auto& patch : plan.patches)
        ranks.append(rank(patch));
    EXPECT_EQ(ranks,
              QList<int>({0, 1, 2, 4, 4, 5}));  // .MB block, data block, .PX block, .PX and .MB headers
}

}  // namespace
}  // namespace zelvar::test

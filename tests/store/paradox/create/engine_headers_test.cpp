// Tables written with the fields, options and rows of engine-written samples
// against the samples themselves: every header field that does not hold the
// engine's memory pointers, change counters or time stamp must be the same,
// and so must the records of every block and the .PX entries.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "file_bytes.h"
#include "store/paradox/create/table_writer.h"
#include "store/paradox/table.h"

namespace zelvar::test {
namespace {

using store::paradox::Table;
using store::paradox::create::FieldSpec;
using store::paradox::create::WriteOptions;
using store::paradox::create::writeTable;

QString sample(const QString& relative) {
    return QStringLiteral(ZELVAR_PARADOX_SAMPLES "/") + relative;
}

struct Range {
    int from;
    int to;  // past the last byte
    const char* what;
};

// The parts of the fixed header a writer must get right (the rest holds
// memory pointers, change counters and a time stamp).
constexpr Range kFixedRanges[] = {
    {0x00, 0x12, "record size, header size, file type, block size, records, blocks"},
    {0x14, 0x16, "modified flags, index field"},
    {0x1E, 0x2C, "index root and levels, fields, key fields, first password, sort order"},
    {0x38, 0x48, "write protection, level, most blocks, passwords, constant"},
    {0x49, 0x58, "autoincrement, free blocks, real header size, constants"},
    {0x58, 0x60, "level words, second password"},
    {0x64, 0x70, "field count, field numbers' place, code page, constant, sort order's place"},
};

// The name the sample keeps in its header (often not its file's name).
QString headerTableName(const QByteArray& header, int fields) {
    const int at = 0x78 + 2 * fields + 4 + 4 * fields;
    return QString::fromLatin1(header.mid(at, header.indexOf('\0', at) - at));
}

WriteOptions optionsOf(const Table& table, const QByteArray& bytes) {
    const store::paradox::TableHeader& header = table.header();
    WriteOptions options;
    options.version = header.version;
    options.codePage = header.codePage;
    options.blockSizeKb = header.blockSize / 1024;
    options.keyFields = header.keyFields;
    options.sortOrderId = header.sortOrder;
    options.tableName = headerTableName(bytes, static_cast<int>(header.fields.size()));
    return options;
}

QList<FieldSpec> fieldsOf(const Table& table) {
    QList<FieldSpec> fields;
    for (const store::paradox::Field& field : table.fields())
        fields << FieldSpec{field.name, field.type, field.size, field.decimals};
    return fields;
}

void expectSameBytes(const QByteArray& ours, const QByteArray& engine, int from, int to, const char* what) {
    int differs = from;
    while (differs < to && ours.at(differs) == engine.at(differs))
        ++differs;
    EXPECT_EQ(differs, to) << what << " from 0x" << QByteArray::number(from, 16).constData() << ": ours "
                           << ours.mid(differs, 16).toHex(' ').constData() << ", the engine's "
                           << engine.mid(differs, 16).toHex(' ').constData();
}

// The used part of every block: its header and its records.
void expectSameBlocks(const QByteArray& ours, const QByteArray& engine) {
    const int blockSize = engine.at(0x05) * 1024;
    const int recordSize = u16At(engine, 0x00);
    for (int block = 1; block <= u16At(engine, 0x0C); ++block) {
        const int at = u16At(engine, 0x02) + (block - 1) * blockSize;
        const int used = 6 + u16At(engine, at + 4) + recordSize;
        expectSameBytes(ours, engine, at, at + used, "data block");
    }
}

class EngineHeader : public testing::TestWithParam<const char*> {
protected:
    QTemporaryDir folder_;
};

TEST_P(EngineHeader, AWrittenTableHasTheSampleHeaderAndRecords) {
    const QString source = sample(QString::fromLatin1(GetParam()));
    const QByteArray engine = fileBytes(source);
    Table table(source);
    const QString written = QDir(folder_.path()).filePath(QFileInfo(source).fileName());
    writeTable(written, fieldsOf(table), table.readAll(), optionsOf(table, engine));

    const QByteArray ours = fileBytes(written);
    ASSERT_EQ(ours.size(), engine.size());
    for (const Range& range : kFixedRanges)
        expectSameBytes(ours, engine, range.from, range.to, range.what);
    const int fields = static_cast<int>(table.fields().size());
    expectSameBytes(ours, engine, 0x78, 0x78 + 2 * fields, "field descriptors");
    expectSameBytes(ours, engine, 0x78 + 6 * fields + 4, u16At(engine, 0x51),
                    "table name, field names, field numbers, sort order");
    expectSameBlocks(ours, engine);
}

// Not compared: CUSTOMER (its autoincrement counter and memo slots keep the
// engine's history of deleted rows), HERCULES and AREACODES (text keys in
// collations this writer does not reproduce), GENERAL (code page 936) and
// bcd.db (the engine leaves junk digits past a double's precision).
INSTANTIATE_TEST_SUITE_P(Samples, EngineHeader,
                         testing::Values("fields/long.db", "fields/date4.db", "fields/date7.db",
                                         "fields/time.db", "fields/timestamp.db", "fields/logical.db",
                                         "fields/bytes.db", "db/DECIMAL.DB", "db/ORDERS.DB", "fields/memo.db",
                                         "fields/fmemo.db"));

// The index of a keyed sample: the same entries, fields and counts; its block
// size is the engine's choice (long.px has 4 KB blocks for 2 KB data blocks).
TEST(EngineIndex, TheIndexOfAKeyedSampleHasTheSameEntries) {
    for (const char* name : {"fields/long", "db/ORDERS"}) {
        SCOPED_TRACE(name);
        const QString base = sample(QString::fromLatin1(name));
        const QString suffix =
            base.endsWith(QStringLiteral("long")) ? QStringLiteral(".db") : QStringLiteral(".DB");
        const QByteArray engineTable = fileBytes(base + suffix);
        const QByteArray engineIndex = fileBytes(base + (suffix == QLatin1String(".db") ? ".px" : ".PX"));
        Table table(base + suffix);
        QTemporaryDir folder;
        const QString written = QDir(folder.path()).filePath(QStringLiteral("T") + suffix);
        writeTable(written, fieldsOf(table), table.readAll(), optionsOf(table, engineTable));

        const QByteArray ours =
            fileBytes(QDir(folder.path()).filePath(suffix == QLatin1String(".db") ? "T.px" : "T.PX"));
        ASSERT_GE(ours.size(), 0x800);
        for (const Range& range :
             {Range{0x00, 0x02, "record size"}, Range{0x04, 0x05, "file type"},
              Range{0x06, 0x12, "entries and blocks"}, Range{0x1E, 0x25, "root, levels, fields"},
              Range{0x25, 0x2A, "password, sort order"}, Range{0x39, 0x3A, "level"}})
            expectSameBytes(ours, engineIndex, range.from, range.to, range.what);
        const int keyFields = table.header().keyFields;
        expectSameBytes(ours, engineIndex, 0x58, 0x58 + 2 * keyFields, "key descriptors");
        EXPECT_EQ(u16At(ours, 0x51), u16At(engineIndex, 0x51));  // real header size
        const int entries = static_cast<int>(u32At(engineIndex, 0x06));
        const int entrySize = u16At(engineIndex, 0x00);
        EXPECT_EQ(ours.mid(0x800 + 4, 2), engineIndex.mid(0x800 + 4, 2));  // the last entry's offset
        EXPECT_EQ(ours.mid(0x800 + 6, entries * entrySize).toHex(' ').toStdString(),
                  engineIndex.mid(0x800 + 6, entries * entrySize).toHex(' ').toStdString());
    }
}

}  // namespace
}  // namespace zelvar::test

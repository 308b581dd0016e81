// Keyed tables: records written in the engine's key order and a single-level
// .PX whose entries (one per data block, keyed by the block's first record)
// are read from the file's bytes.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTime>

#include "file_bytes.h"
#include "store/paradox/create/table_writer.h"
#include "store/paradox/table.h"

namespace zelvar::test {
namespace {

using store::paradox::FieldType;
using store::paradox::Record;
using store::paradox::Table;
using store::paradox::create::FieldSpec;
using store::paradox::create::WriteError;
using store::paradox::create::WriteOptions;
using store::paradox::create::writeTable;

class KeyedTable : public testing::Test {
protected:
    QString path(const QString& name) const { return QDir(folder_.path()).filePath(name); }

    QTemporaryDir folder_;
};

// Every data block of the .DB against the .PX entries: one entry per block in
// chain order, keyed by the block's first record, with the block's number
// and record count, and the counts summing to the table's records.
void expectIndexMatches(const QString& dbPath, const QString& pxPath, int keySize) {
    const QByteArray table = fileBytes(dbPath);
    const QByteArray index = fileBytes(pxPath);
    ASSERT_GE(index.size(), 0x800);
    const int blockSize = table.at(0x05) * 1024;
    const int blocks = u16At(table, 0x0C);
    EXPECT_EQ(index.at(0x04), 1);                       // a primary index
    EXPECT_EQ(u16At(index, 0x00), keySize + 6);         // key + block, count, 0
    EXPECT_EQ(u32At(index, 0x06), blocks);              // entries
    EXPECT_EQ(u16At(index, 0x1E), 1);                   // the root block
    EXPECT_EQ(index.at(0x20), 1);                       // one level
    EXPECT_EQ(u16At(index, 0x21), u16At(table, 0x23));  // its fields: the table's key fields
    EXPECT_EQ(u16At(index, 0x02), 0x800);
    const qint64 root = 0x800;
    EXPECT_EQ(u16At(index, root), 0);  // the root is alone on its level
    EXPECT_EQ(u16At(index, root + 4), (blocks - 1) * (keySize + 6));
    qint64 counted = 0;
    for (int block = 1; block <= blocks; ++block) {
        SCOPED_TRACE(block);
        const qint64 data = 0x800 + qint64(block - 1) * blockSize;
        const int records = u16At(table, data + 4) / u16At(table, 0x00) + 1;
        const qint64 entry = root + 6 + qint64(block - 1) * (keySize + 6);
        EXPECT_EQ(index.mid(entry, keySize).toHex().toStdString(),
                  table.mid(data + 6, keySize).toHex().toStdString());
        EXPECT_EQ(flippedShortAt(index, entry + keySize), block);
        EXPECT_EQ(flippedShortAt(index, entry + keySize + 2), records);
        EXPECT_EQ(flippedShortAt(index, entry + keySize + 4), 0);
        counted += records;
    }
    EXPECT_EQ(counted, u32At(table, 0x06));
}

TEST_F(KeyedTable, ManyBlocksAreIndexedByTheirFirstKeys) {
    // 4 + 40 + 8 = 52 bytes a record: 19 in a 1 KB block, 150 rows in 8 blocks.
    QList<QList<QVariant>> rows;
    for (int i = 0; i < 150; ++i)
        rows << QList<QVariant>{(i * 7919) % 1009 - 500, QStringLiteral("Cliente %1").arg(i), i * 0.5};
    WriteOptions options;
    options.blockSizeKb = 1;
    options.keyFields = 1;
    writeTable(path("CLIENTES.DB"),
               {{"Codigo", FieldType::Long, 0, 0},
                {"Nome", FieldType::Alpha, 40, 0},
                {"Saldo", FieldType::Number, 0, 0}},
               rows, options);

    Table table(path("CLIENTES.DB"));
    EXPECT_TRUE(table.header().keyed);
    EXPECT_EQ(table.header().keyFields, 1);
    EXPECT_EQ(table.header().fileBlocks, 8);
    const QList<Record> records = table.readAll();
    ASSERT_EQ(records.size(), 150);
    for (int i = 1; i < records.size(); ++i)
        EXPECT_LT(records[i - 1][0].toInt(), records[i][0].toInt()) << i;
    for (const Record& record : records) {  // each record still whole
        const int row = record[1].toString().section(u' ', 1).toInt();
        EXPECT_EQ(record[0], rows[row][0]);
        EXPECT_EQ(record[2], rows[row][2]);
    }
    expectIndexMatches(path("CLIENTES.DB"), path("CLIENTES.PX"), 4);
}

// The order the engine keeps for each key type: numbers, dates and times by
// value (NULL first), texts byte by byte in the "ascii" order.
TEST_F(KeyedTable, RecordsFollowTheKeyOrderOfEachType) {
    const struct {
        FieldSpec field;
        QList<QVariant> values;  // as written
        QList<int> order;        // the written rows' indexes in key order
    } cases[] = {
        {{"K", FieldType::Long, 0, 0}, {5, QVariant(), -3, 0, 2147483647, -2147483647}, {1, 5, 2, 3, 0, 4}},
        {{"K", FieldType::Short, 0, 0}, {300, -1, 255, 0}, {1, 3, 2, 0}},
        {{"K", FieldType::Number, 0, 0}, {0.25, -2.5, 3.0, -1.0, 0.0, QVariant()}, {5, 1, 3, 4, 0, 2}},
        {{"K", FieldType::Money, 0, 0}, {-0.01, -100.0, 99.99}, {1, 0, 2}},
        {{"K", FieldType::Date, 0, 0},
         {QDate(2024, 1, 2), QDate(1999, 12, 31), QDate(2024, 1, 1)},
         {1, 2, 0}},
        {{"K", FieldType::Time, 0, 0}, {QTime(13, 0), QTime(0, 0), QTime(9, 30, 0, 1)}, {1, 2, 0}},
        {{"K", FieldType::Bcd, 0, 2},
         {QStringLiteral("1.5"), QStringLiteral("-20.25"), QStringLiteral("-3"), QStringLiteral("0")},
         {1, 2, 3, 0}},
        {{"K", FieldType::Alpha, 10, 0},
         {QStringLiteral("abacate"), QStringLiteral("Zeta"), QStringLiteral("Ação"), QStringLiteral("Acre"),
          QStringLiteral("Ac")},
         {4, 3, 2, 1, 0}},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.field.type));
        const QString file = path(QStringLiteral("ORDEM%1.DB").arg(++number));
        QList<QList<QVariant>> rows;
        for (int i = 0; i < c.values.size(); ++i)
            rows << QList<QVariant>{c.values[i], i};
        WriteOptions options;
        options.keyFields = 1;
        options.blockSizeKb = 1;
        options.sortOrderId = QStringLiteral("ascii");
        writeTable(file, {c.field, {"Linha", FieldType::Short, 0, 0}}, rows, options);
        QList<int> order;
        for (const Record& record : Table(file).readAll())
            order << record[1].toInt();
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(KeyedTable, ACompositeKeyIsTheLeadingFieldsTogether) {
    QList<QList<QVariant>> rows;
    for (int i = 0; i < 60; ++i)
        rows << QList<QVariant>{QStringLiteral("Loja %1").arg(i % 3), QDate(2024, 3, 1).addDays(59 - i),
                                i * 1.5};
    WriteOptions options;
    options.keyFields = 2;
    options.blockSizeKb = 1;
    options.codePage = 850;
    options.sortOrderId = QStringLiteral("ascii");
    writeTable(path("VENDAS.DB"),
               {{"Loja", FieldType::Alpha, 30, 0},
                {"Dia", FieldType::Date, 0, 0},
                {"Total", FieldType::Money, 0, 0}},
               rows, options);

    const QList<Record> records = Table(path("VENDAS.DB")).readAll();
    ASSERT_EQ(records.size(), 60);
    for (int i = 1; i < records.size(); ++i) {
        const auto key = [&](int r) {
            return std::make_pair(records[r][0].toString(), records[r][1].toDate());
        };
        EXPECT_LT(key(i - 1), key(i)) << i;
    }
    expectIndexMatches(path("VENDAS.DB"), path("VENDAS.PX"), 34);
}

TEST_F(KeyedTable, TwoRowsWithOneKeyAreRefused) {
    WriteOptions options;
    options.keyFields = 1;
    try {
        writeTable(path("DUPLA.DB"), {{"Codigo", FieldType::Long, 0, 0}, {"Nome", FieldType::Alpha, 5, 0}},
                   {{7, QStringLiteral("a")}, {3, QStringLiteral("b")}, {7, QStringLiteral("c")}}, options);
        ADD_FAILURE() << "written";
    } catch (const WriteError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("as linhas 1 e 3"))) << error.what();
    }
    EXPECT_FALSE(QFile::exists(path("DUPLA.DB")));
    EXPECT_FALSE(QFile::exists(path("DUPLA.PX")));
}

// A table written again without a key loses the .PX of the keyed one, which
// would no longer match its blocks.
TEST_F(KeyedTable, AnUnkeyedTableWrittenOverAKeyedOneLeavesNoIndex) {
    WriteOptions keyed;
    keyed.keyFields = 1;
    writeTable(path("TROCA.DB"), {{"Codigo", FieldType::Long, 0, 0}}, {{2}, {1}}, keyed);
    ASSERT_TRUE(QFile::exists(path("TROCA.PX")));
    writeTable(path("TROCA.DB"), {{"Codigo", FieldType::Long, 0, 0}}, {{2}, {1}});
    EXPECT_FALSE(QFile::exists(path("TROCA.PX")));
    EXPECT_EQ(Table(path("TROCA.DB")).readAll(), (QList<Record>{{2}, {1}}));
}

}  // namespace
}  // namespace zelvar::test

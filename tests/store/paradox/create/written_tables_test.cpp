// New tables written from rows and read back through the project's reader:
// every field type, NULL against a stored zero, accented texts in each code
// page, chains of blocks, blobs in the .MB, and the values a field cannot hold.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include "file_bytes.h"
#include "store/paradox/create/table_writer.h"
#include "store/paradox/table.h"

namespace zelvar::test {
namespace {

using store::paradox::FieldType;
using store::paradox::Table;
using store::paradox::create::FieldSpec;
using store::paradox::create::WriteError;
using store::paradox::create::WriteOptions;
using store::paradox::create::writeTable;

// Appends the text until there are at least length bytes, then cuts to exactly length; ("BM", 5)
// gives "BMBMB".
QByteArray repeated(const char* text, int length) {
    QByteArray bytes;
    while (bytes.size() < length)
        bytes.append(text);
    return bytes.left(length);
}

// Each test gets its own temporary folder, removed with the fixture, so file names can repeat
// across tests.
class WrittenTable : public testing::Test {
protected:
    QString path(const QString& name) const { return QDir(folder_.path()).filePath(name); }

    QTemporaryDir folder_;
};

// One field: what is written in a typical row and in a row of zeros and
// limits, and what the reader must give back for each.
struct TypeCase {
    FieldSpec field;
    QVariant typical;
    // nullptr means the reader must return the written value itself, as shown() renders it (see
    // expected()).
    const char* typicalRead;
    QVariant zero;
    const char* zeroRead;
};

QList<TypeCase> everyType() {
    // In UTF-8 this is cut at 3000 bytes, past the 2048 bytes above which a blob gets a block of
    // its own in the .MB.
    const QString longMemo = QString::fromUtf8(repeated("Ação em Saída; ", 3000));
    // Where a read text differs from the written one, the reader fills the value out to the field:
    // the two-decimal BCD zero comes back as "0.00", the 32-decimal fraction gains trailing zeros,
    // and the 5-byte Bytes field pads 3 bytes with zeros. Money and Number expect the exact double
    // back.
    return {
        {{"Nome", FieldType::Alpha, 20, 0},
         QStringLiteral("Ação"),
         "text Ação",
         QStringLiteral("0"),
         "text 0"},
        {{"Dia", FieldType::Date, 0, 0},
         QDate(2024, 2, 29),
         "date 2024-02-29",
         QDate(1, 1, 1),
         "date 0001-01-01"},
        {{"Pequeno", FieldType::Short, 0, 0}, -1234, "int -1234", 0, "int 0"},
        {{"Grande", FieldType::Long, 0, 0}, 2147483647, "int 2147483647", 0, "int 0"},
        {{"Preco", FieldType::Money, 0, 0}, 1234.56, nullptr, 0.0, "double 0"},
        {{"Fator", FieldType::Number, 0, 0}, -0.000123, nullptr, 0.0, "double 0"},
        {{"Ativo", FieldType::Logical, 0, 0}, true, "true", false, "false"},
        {{"Hora", FieldType::Time, 0, 0},
         QTime(23, 59, 59, 999),
         "time 23:59:59.999",
         QTime(0, 0),
         "time 00:00:00.000"},
        {{"Marca", FieldType::Timestamp, 0, 0},
         QDateTime(QDate(2019, 11, 30), QTime(8, 7, 6, 543)),
         "stamp 2019-11-30 08:07:06.543",
         QDateTime(QDate(1, 1, 1), QTime(0, 0)),
         "stamp 0001-01-01 00:00:00.000"},
        {{"Valor", FieldType::Bcd, 0, 2},
         QStringLiteral("-12345.67"),
         "decimal -12345.67",
         QStringLiteral("0"),
         "decimal 0.00"},
        {{"Inteiro", FieldType::Bcd, 0, 0},
         QStringLiteral("98765432109876543210987654321098"),
         "decimal 98765432109876543210987654321098",
         0,
         "decimal 0"},
        {{"Fracao", FieldType::Bcd, 0, 32},
         QStringLiteral("0.122999999999999998"),
         "decimal 0.12299999999999999800000000000000",
         QStringLiteral("-0.00000000000000000000000000000001"),
         "decimal -0.00000000000000000000000000000001"},
        {{"Cru", FieldType::Bytes, 5, 0},
         QByteArray("\x00\x01\xff", 3),
         "bytes 0001ff0000",
         QByteArray("\x80", 1),
         "bytes 8000000000"},
        {{"Numero", FieldType::AutoIncrement, 0, 0}, 7, "int 7", 3, "int 3"},
        {{"Obs", FieldType::Memo, 20, 0}, QStringLiteral("Usuários"), "text Usuários", longMemo, nullptr},
        {{"Formatado", FieldType::FormattedMemo, 10, 0},
         repeated("{\\rtf1 x}", 100),
         nullptr,
         QByteArray("x"),
         "bytes 78"},
        {{"Binario", FieldType::Blob, 15, 0},
         repeated("\x01\x02\xfe", 5000),
         nullptr,
         repeated("\x05", 5),
         nullptr},
        {{"Objeto", FieldType::Ole, 10, 0}, repeated("ole", 300), nullptr, repeated("O", 2048), nullptr},
        {{"Figura", FieldType::Graphic, 10, 0}, repeated("BM", 100), nullptr, repeated("g", 3000), nullptr},
    };
}

// The text a case expects back; null: the value as it was written.
QString expected(const TypeCase& c, const QVariant& written, const char* read) {
    // Falls back to the written value shown with the field's type when the case names no other
    // text.
    return read ? QString::fromUtf8(read) : shown(c.field.type, written);
}

// Writes one table holding every type, with three rows: typical values, zeros and limits, and
// nulls.
TEST_F(WrittenTable, EveryTypeReadsBackAndNullIsNotZero) {
    const QList<TypeCase> cases = everyType();
    QList<FieldSpec> fields;
    QList<QVariant> typical, zeros, nulls;
    for (const TypeCase& c : cases) {
        fields << c.field;
        typical << c.typical;
        zeros << c.zero;
        // The autoincrement gets 5 instead of NULL, because a write with an autoincrement and no
        // value is refused.
        nulls << (c.field.type == FieldType::AutoIncrement ? QVariant(5) : QVariant());
    }
    writeTable(path("TIPOS.DB"), fields, {typical, zeros, nulls});

    Table table(path("TIPOS.DB"));
    const QList<store::paradox::Record> records = table.readAll();
    ASSERT_EQ(records.size(), 3);
    for (int i = 0; i < cases.size(); ++i) {
        const TypeCase& c = cases[i];
        SCOPED_TRACE(c.field.name.toStdString());
        // The type read from the header must match the one written, or the shown() comparisons
        // below would use another format.
        EXPECT_EQ(table.fields()[i].type, c.field.type);
        EXPECT_EQ(shown(c.field.type, records[0][i]), expected(c, c.typical, c.typicalRead));
        EXPECT_EQ(shown(c.field.type, records[1][i]), expected(c, c.zero, c.zeroRead));
        EXPECT_EQ(shown(c.field.type, records[2][i]),
                  c.field.type == FieldType::AutoIncrement ? "int 5" : "NULL");
    }
    // 7 is the typical row's value and the largest of the three written (7, 3, 5).
    EXPECT_EQ(table.header().autoIncrement, 7);
    EXPECT_FALSE(table.header().keyed);
    // Byte 0x04 of the .DB is 2 here; the keyed tests find 1 at the same offset of a .PX.
    EXPECT_EQ(fileBytes(path("TIPOS.DB")).at(0x04), 2);  // an unkeyed table
}

// The memo's text and the alpha's go in the table's code page, the field
// names too; what the code page lacks is refused, never written as '?'.
TEST_F(WrittenTable, AccentedTextsInEachCodePage) {
    const struct {
        int codePage;
        int version;
        QByteArray acao;  // "Ação" as the code page has it
    } cases[] = {{1252, 12, "A\xe7\xe3o"}, {850, 11, "A\x87\xc6o"}, {850, 9, "A\x87\xc6o"}};
    const QStringList texts = {QStringLiteral("Saída"), QStringLiteral("Usuários"), QStringLiteral("Ação")};
    for (const auto& c : cases) {
        // Gives one number per case in the trace, e.g. 1252 * 100 + 12 = 125212.
        SCOPED_TRACE(c.codePage * 100 + c.version);
        const QString file = path(QStringLiteral("CP%1_%2.DB").arg(c.codePage).arg(c.version));
        QList<QList<QVariant>> rows;
        for (const QString& text : texts)
            rows << QList<QVariant>{text, QString(text + QStringLiteral(" - não, só o histórico"))};
        WriteOptions options;
        options.codePage = c.codePage;
        options.version = c.version;
        // The field names are accented too, so they also go through the code page.
        writeTable(file, {{"Descrição", FieldType::Alpha, 12, 0}, {"Histórico", FieldType::Memo, 11, 0}},
                   rows, options);

        Table table(file);
        EXPECT_EQ(table.header().codePage, c.codePage);
        EXPECT_EQ(table.header().version, c.version);
        EXPECT_EQ(table.fields()[0].name, QStringLiteral("Descrição"));
        EXPECT_EQ(table.fields()[1].name, QStringLiteral("Histórico"));
        const QList<store::paradox::Record> records = table.readAll();
        ASSERT_EQ(records.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(records[i][0].toString(), texts[i]);
            EXPECT_EQ(records[i][1].toString(), rows[i][1].toString());
        }
        // The raw file must hold the code-page bytes, which shows the text was encoded rather than
        // stored as UTF-8.
        EXPECT_TRUE(fileBytes(file).contains(c.acao));
    }
}

// Four full blocks and a fifth of 4 records, in the smallest and the largest
// blocks the format has.
TEST_F(WrittenTable, RowsChainAcrossBlocksAsTheEngineFillsThem) {
    const QList<FieldSpec> fields = {
        {"Id", FieldType::Long, 0, 0}, {"Nome", FieldType::Alpha, 30, 0}, {"Valor", FieldType::Number, 0, 0}};
    // Long 4, Alpha 30 and Number 8 give 42 bytes a record.
    const int recordSize = 4 + 30 + 8;
    for (const int kb : {1, 32}) {
        SCOPED_TRACE(kb);
        // Each block keeps 6 header bytes: 1 KB holds (1024 - 6) / 42 = 24 records, 32 KB holds
        // 780, so the 1 KB pass writes 100 rows.
        const int perBlock = (kb * 1024 - 6) / recordSize;
        QList<QList<QVariant>> rows;
        for (int i = 0; i < 4 * perBlock + 4; ++i)
            rows << QList<QVariant>{(i * 37) % 101 - 50, QStringLiteral("Produto nº %1").arg(i),
                                    i * 1.25 - 7.5};
        WriteOptions options;
        options.blockSizeKb = kb;
        const QString file = path(QStringLiteral("BLOCOS%1.DB").arg(kb));
        writeTable(file, fields, rows, options);

        const QByteArray bytes = fileBytes(file);
        // A 0x800-byte header then exactly five blocks, with nothing left unused.
        ASSERT_EQ(bytes.size(), 0x800 + 5 * kb * 1024);
        EXPECT_EQ(u32At(bytes, 0x06), rows.size());  // records
        for (const int offset :
             {0x0A, 0x0C, 0x10, 0x3A})  // next block to use, blocks, last block, most blocks
            EXPECT_EQ(u16At(bytes, offset), 5) << offset;
        EXPECT_EQ(u16At(bytes, 0x0E), 1);  // first block
        for (int block = 1; block <= 5; ++block) {
            const qint64 at = 0x800 + qint64(block - 1) * kb * 1024;
            // The next-block link runs 2, 3, 4, 5 and is 0 on the last block.
            EXPECT_EQ(u16At(bytes, at), block < 5 ? block + 1 : 0) << block;
            // The previous-block link is 0 on the first block.
            EXPECT_EQ(u16At(bytes, at + 2), block - 1) << block;
            // The offset of a block's last record: (24 - 1) * 42 = 966 in a full 1 KB block, (4 -
            // 1) * 42 = 126 in the fifth.
            EXPECT_EQ(u16At(bytes, at + 4), ((block < 5 ? perBlock : 4) - 1) * recordSize) << block;
        }
        const QList<store::paradox::Record> records = Table(file).readAll();
        ASSERT_EQ(records.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i)
            EXPECT_EQ(records[i], (store::paradox::Record{rows[i][0].toInt(), rows[i][1], rows[i][2]})) << i;
    }
}

TEST_F(WrittenTable, AnEmptyTableHasNoBlocks) {
    WriteOptions keyed;
    keyed.keyFields = 1;
    // Keyed, so a .PX is written too, even with no rows.
    writeTable(path("VAZIA.DB"), {{"Codigo", FieldType::Long, 0, 0}}, {}, keyed);
    const QByteArray bytes = fileBytes(path("VAZIA.DB"));
    EXPECT_EQ(bytes.size(), 0x800);
    // Both the block count and the first block are 0 when there are no records.
    EXPECT_EQ(u16At(bytes, 0x0C), 0);
    EXPECT_EQ(u16At(bytes, 0x0E), 0);
    EXPECT_TRUE(Table(path("VAZIA.DB")).readAll().isEmpty());
    const QByteArray index = fileBytes(path("VAZIA.PX"));
    EXPECT_EQ(index.size(), 0x800);  // a header, no entries
    EXPECT_EQ(u32At(index, 0x06), 0);
}

// Small blobs share 4 KB blocks of 64 slots, taken from slot 63 down; longer
// ones (over 2048 bytes) get a block of their own.
TEST_F(WrittenTable, BlobsGoWhereTheEngineKeepsThem) {
    QList<QList<QVariant>> rows;
    for (int i = 0; i < 70; ++i)
        rows << QList<QVariant>{i, QStringLiteral("Memo %1 ção").arg(i, 3, 10, QChar(u'0'))};
    rows << QList<QVariant>{70, QString::fromLatin1(repeated("longo ", 2049))};
    rows << QList<QVariant>{71, QStringLiteral("x")};
    writeTable(path("MEMOS.DB"), {{"Id", FieldType::Long, 0, 0}, {"Texto", FieldType::Memo, 11, 0}}, rows);

    const QByteArray table = fileBytes(path("MEMOS.DB"));
    const int recordSize = 4 + 11;
    // The record's first 4 bytes are the Id and the memo field's first byte is its leader, so the
    // blob pointer starts at byte 5.
    const auto pointer = [&](int row) { return u32At(table, 0x800 + 6 + row * recordSize + 4 + 1); };
    // The first shared block is at 0x1000 and its slots are taken from 63 down, so row 63 gets
    // slot 0.
    EXPECT_EQ(pointer(0), 0x1000 | 63);
    EXPECT_EQ(pointer(63), 0x1000 | 0);
    EXPECT_EQ(pointer(64), 0x2000 | 63);  // the slots of the first block are all taken
    // Row 70's text, over 2048 bytes, is in its own block at 0x3000, with 0xFF in the low byte
    // instead of a slot number.
    EXPECT_EQ(pointer(70), 0x3000 | 0xFF);
    EXPECT_EQ(pointer(71), 0);  // held by the leader
    const QByteArray blobs = fileBytes(path("MEMOS.MB"));
    // A header block, two slot blocks and the long text's block.
    EXPECT_EQ(blobs.size(), 4 * 4096);
    // The block type byte is 3 for a block of shared slots and 2 for a block of its own.
    EXPECT_EQ(blobs.at(0x1000), 3);
    EXPECT_EQ(blobs.at(0x3000), 2);

    const QList<store::paradox::Record> records = Table(path("MEMOS.DB")).readAll();
    ASSERT_EQ(records.size(), rows.size());
    // Compares every text, accented ones included, after the pointers above were followed.
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(records[i][1].toString(), rows[i][1].toString()) << i;
}

// A value a field cannot hold stops the write with the table, the row and the
// field named; nothing is cut, and the table that was there stays as it was.
TEST_F(WrittenTable, ValuesAFieldCannotHoldAreRefused) {
    WriteOptions level9;
    level9.version = 9;
    WriteOptions dos;
    dos.codePage = 437;
    WriteOptions keyedText;
    keyedText.keyFields = 1;
    // Each case writes a valid value in row 1 and the bad one in row 2, so the messages must name
    // "linha 2".
    const struct {
        const char* what;
        FieldSpec field;
        QVariant valid;
        QVariant value;
        WriteOptions options;
        QString message;
    } cases[] = {
        {"text longer than the field",
         {"Cor", FieldType::Alpha, 5, 0},
         QStringLiteral("Verde"),
         QStringLiteral("Amarelo"),
         {},
         "linha 2, campo Cor"},
        {"short above its range", {"Qtd", FieldType::Short, 0, 0}, 32767, 32768, {}, "linha 2, campo Qtd"},
        {"short at the NULL pattern",
         {"Qtd", FieldType::Short, 0, 0},
         -32767,
         -32768,
         {},
         "linha 2, campo Qtd"},
        {"long above its range",
         {"Qtd", FieldType::Long, 0, 0},
         -2147483647,
         qint64(2147483648LL),
         {},
         "linha 2, campo Qtd"},
        {"a character the code page lacks",
         {"Nome", FieldType::Alpha, 10, 0},
         QStringLiteral("Saída"),
         QStringLiteral("Ação"),
         dos,
         "linha 2, campo Nome"},
        {"a text for a date",
         {"Dia", FieldType::Date, 0, 0},
         QStringLiteral("2024-02-29"),
         QStringLiteral("amanhã"),
         {},
         "linha 2, campo Dia"},
        {"more decimals than the BCD field",
         {"Valor", FieldType::Bcd, 0, 2},
         QStringLiteral("1.20"),
         QStringLiteral("1.234"),
         {},
         "linha 2, campo Valor"},
        {"an autoincrement without a value",
         {"Num", FieldType::AutoIncrement, 0, 0},
         1,
         QVariant(),
         {},
         "linha 2, campo Num"},
        {"a long integer at level 9", {"Qtd", FieldType::Long, 0, 0}, 1, 2, level9, "campo Qtd"},
        {"a text key in a collation not reproduced",
         {"Cod", FieldType::Alpha, 4, 0},
         QStringLiteral("A"),
         QStringLiteral("B"),
         keyedText,
         "Cod"},
    };
    const QString file = path("ERRO.DB");
    // A table already in place, whose bytes every refused write below must leave unchanged.
    writeTable(file, {{"Antes", FieldType::Alpha, 10, 0}}, {{QStringLiteral("anterior")}});
    const QByteArray before = fileBytes(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            writeTable(file, {c.field}, {{c.valid}, {c.value}}, c.options);
            ADD_FAILURE() << "written";
        } catch (const WriteError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("tabela ERRO.DB"))) << error.what();
            EXPECT_TRUE(error.message().contains(c.message)) << error.what();
        }
        // Checked after each case, so a failed write that removed or partly rewrote the file would
        // show.
        EXPECT_EQ(fileBytes(file), before);
    }
}

TEST_F(WrittenTable, OneAutoincrementAField) {
    EXPECT_THROW(
        writeTable(path("DOIS.DB"),
                   {{"A", FieldType::AutoIncrement, 0, 0}, {"B", FieldType::AutoIncrement, 0, 0}}, {}),
        WriteError);
    // The refusal happens before any file is created.
    EXPECT_FALSE(QFile::exists(path("DOIS.DB")));
}

}  // namespace
}  // namespace zelvar::test

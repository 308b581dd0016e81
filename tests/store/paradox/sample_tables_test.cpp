// The reader over tables the engine itself wrote: headers, every field type,
// memos in the leader and in both kinds of .MB block, NULL against zero and
// the texts of each table's code page. The expected figures were read from
// the bytes independently of this reader.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <QTimeZone>
#include <functional>

#include "sample_copy.h"
#include "store/paradox/table.h"

namespace zelvar::test {
namespace {

using store::paradox::Record;
using store::paradox::Table;

// One sample's header as the reader should report it; kHeaders holds one row per copied file.
struct HeaderCase {
    const char* file;
    bool keyed;
    int records;
    int fields;
    int version;
    int recordSize;
    int blockSize;
    int codePage;
    const char* sortOrder;
    int autoIncrement;
};

// For example, DECIMAL.DB is unkeyed, with 9 records of 8 bytes, one field and 2048-byte blocks,
// the same figures BlockSizesFromOneTo32KB relies on; ORDERS.DB's 71-byte records are the ones
// DeletedSpaceIsNotRead patches around.
const HeaderCase kHeaders[] = {
    {"db/ORDERS.DB", true, 224, 11, 12, 71, 2048, 437, "ascii", 0},
    {"db/CUSTOMER.DB", true, 20, 10, 12, 394, 2048, 1252, "ANSII850", 44},
    {"db/AREACODES.DB", true, 370, 3, 12, 165, 16384, 1252, "DBWINUS0", 0},
    {"db/HERCULES.DB", true, 20, 2, 12, 190, 2048, 1252, "ANSII850", 0},
    {"db/DECIMAL.DB", false, 9, 1, 12, 8, 2048, 1252, "ANSII850", 0},
    {"db/GENERAL.DB", true, 3, 3, 11, 37, 2048, 936, "china", 0},
    {"fields/bcd.db", false, 3, 3, 11, 51, 2048, 850, "ascii", 0},
    {"fields/bytes.db", false, 1, 1, 11, 255, 2048, 850, "ascii", 0},
    {"fields/date4.db", false, 3, 1, 9, 4, 2048, 850, "ascii", 0},
    {"fields/date5.db", false, 3, 2, 11, 8, 2048, 850, "ascii", 0},
    {"fields/date7.db", false, 5, 2, 11, 8, 2048, 850, "ascii", 0},
    {"fields/logical.db", false, 4, 1, 11, 1, 2048, 1252, "ANSII850", 0},
    {"fields/long.db", true, 3, 2, 11, 8, 2048, 850, "ascii", 3},
    {"fields/memo.db", true, 2, 2, 11, 254, 2048, 850, "ascii", 2},
    {"fields/fmemo.db", true, 2, 2, 11, 14, 2048, 850, "ascii", 2},
    {"fields/time.db", false, 3, 1, 11, 4, 2048, 1252, "DBWINWE0", 0},
    {"fields/timestamp.db", false, 2, 1, 11, 8, 2048, 850, "ascii", 0},
};

TEST(ParadoxSampleTables, HeadersAndRowCounts) {
    const SampleCopy samples;
    for (const HeaderCase& c : kHeaders) {
        SCOPED_TRACE(c.file);
        Table table(samples.path(QString::fromUtf8(c.file)));
        const auto& header = table.header();
        EXPECT_EQ(header.keyed, c.keyed);
        EXPECT_EQ(header.recordCount, c.records);
        EXPECT_EQ(header.fields.size(), c.fields);
        EXPECT_EQ(header.version, c.version);
        EXPECT_EQ(header.recordSize, c.recordSize);
        EXPECT_EQ(header.blockSize, c.blockSize);
        EXPECT_EQ(header.codePage, c.codePage);
        EXPECT_EQ(header.sortOrder, QString::fromUtf8(c.sortOrder));
        EXPECT_EQ(header.autoIncrement, c.autoIncrement);
        // A full read must give as many records as the header counts.
        EXPECT_EQ(table.readAll().size(), c.records);
    }
}

TEST(ParadoxSampleTables, FieldNamesInOrder) {
    const SampleCopy samples;
    // Names as the reader gives them, with spaces and slashes kept.
    const struct {
        const char* file;
        QStringList names;
    } cases[] = {
        {"db/CUSTOMER.DB",
         {"CustNo", "FirstName", "LastName", "EMail", "Street", "City", "State/Prov", "Zip/Postal Code",
          "Comments", "DateEntered"}},
        {"db/ORDERS.DB",
         {"Order No", "Customer No", "Sale Date", "Ship Date", "Ship VIA", "Total Invoice", "Amount Paid",
          "Balance Due", "Terms", "Payment Method", "Month"}},
        {"fields/bcd.db", {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Table table(samples.path(QString::fromUtf8(c.file)));
        QStringList names;
        for (const auto& field : table.fields())
            names << field.name;
        EXPECT_EQ(names, c.names);
    }
}

// An invalid QVariant: the reader's NULL.
const QVariant kNull;

// Expected timestamps are built in UTC.
QVariant utc(QDate date, QTime time) {
    return QDateTime(date, time, QTimeZone::utc());
}

// 255 bytes, the full width of bytes.db's one field: '1', '2' and '3' at positions 0, 2 and 4, and
// zero everywhere else.
QByteArray bytesSample() {
    QByteArray bytes(255, '\0');
    bytes[0] = '1';
    bytes[2] = '2';
    bytes[4] = '3';
    return bytes;
}

struct ValueCase {
    const char* name;
    const char* file;
    int record;  // from 0, in the order of the block chain
    const char* field;
    QVariant expected;  // of the type the reader gives; invalid: NULL
};

// Each row fixes the value's type as well: int for long and autoincrement fields, double for
// number and money, QString for BCD, alpha and memo, QDate and QTime for dates and times, and
// QByteArray for bytes.
const ValueCase kValues[] = {
    {"date, level 4.x", "fields/date4.db", 0, "DATE", QDate(2018, 1, 1)},
    {"date, level 4.x, second", "fields/date4.db", 1, "DATE", QDate(2018, 2, 1)},
    {"date, level 5", "fields/date5.db", 2, "DATE", QDate(2018, 1, 2)},
    {"time", "fields/date5.db", 2, "TIME", QTime(9, 25, 25)},
    {"NULL date beside a time", "fields/date7.db", 3, "DATE", kNull},
    {"time beside a NULL date", "fields/date7.db", 3, "TIME", QTime(10, 0)},
    {"NULL time", "fields/date7.db", 4, "TIME", kNull},
    {"time of its own table", "fields/time.db", 2, "Time", QTime(3, 0, 3)},
    {"NULL time of its own table", "fields/time.db", 1, "Time", kNull},
    {"NULL timestamp", "fields/timestamp.db", 0, "Timestamp", kNull},
    {"timestamp", "fields/timestamp.db", 1, "Timestamp", utc(QDate(2020, 2, 1), QTime(1, 0, 1))},
    {"autoincrement", "fields/long.db", 2, "Id", 3},
    {"long", "fields/long.db", 1, "LONG", 2},
    {"NULL long", "fields/long.db", 2, "LONG", kNull},
    {"logical true", "fields/logical.db", 0, "BOOL", true},
    {"logical false", "fields/logical.db", 1, "BOOL", false},
    {"BCD", "fields/bcd.db", 0, "A", QStringLiteral("1.23")},
    {"negative BCD", "fields/bcd.db", 1, "A", QStringLiteral("-1.23")},
    {"BCD zero", "fields/bcd.db", 2, "A", QStringLiteral("0.00")},
    {"BCD without decimals", "fields/bcd.db", 0, "B", QStringLiteral("1")},
    {"negative BCD without decimals", "fields/bcd.db", 1, "B", QStringLiteral("-1")},
    {"NULL BCD", "fields/bcd.db", 2, "B", kNull},
    {"BCD of 32 decimals ends at the junk", "fields/bcd.db", 0, "C", QStringLiteral("0.1229999999999999980")},
    {"negative BCD of 32 decimals", "fields/bcd.db", 1, "C", QStringLiteral("-0.1229999999999999980")},
    {"BCD of 32 decimals, third", "fields/bcd.db", 2, "C", QStringLiteral("0.9999000000000000118")},
    {"bytes", "fields/bytes.db", 0, "BYTES", bytesSample()},
    {"negative number", "db/DECIMAL.DB", 0, "DECIMAL", -200.0},
    {"number with decimals", "db/DECIMAL.DB", 6, "DECIMAL", 200.36},
    {"negative number with decimals", "db/DECIMAL.DB", 8, "DECIMAL", -1.387},
    {"number key", "db/ORDERS.DB", 0, "Order No", 1001.0},
    {"date of a level 7 table", "db/ORDERS.DB", 0, "Sale Date", QDate(1988, 4, 3)},
    {"alpha", "db/ORDERS.DB", 0, "Ship VIA", QStringLiteral("UPS")},
    {"money zero is no NULL", "db/ORDERS.DB", 0, "Balance Due", 0.0},
    {"money", "db/ORDERS.DB", 100, "Total Invoice", 39797.7},
    {"last record of the chain", "db/ORDERS.DB", 223, "Balance Due", 307.0},
    {"long of a level 5 table", "db/GENERAL.DB", 2, "ID", 333333333},
    {"alpha of a code page 936 table", "db/GENERAL.DB", 2, "NAME", QStringLiteral("Elizabet")},
    {"money of a level 5 table", "db/GENERAL.DB", 2, "MONEYS", 75.0},
    {"alpha in a 394-byte record", "db/CUSTOMER.DB", 19, "FirstName", QStringLiteral("Trent")},
    {"date after a memo", "db/CUSTOMER.DB", 19, "DateEntered", QDate(1996, 4, 8)},
    {"NULL memo", "db/CUSTOMER.DB", 5, "Comments", kNull},
    {"memo in the leader", "db/CUSTOMER.DB", 0, "Comments",
     QStringLiteral("Small comment (less 100 symbols)")},
    {"memo, level 5, in the leader", "fields/memo.db", 1, "MEMO", QStringLiteral("01234567890\n")},
    {"accented text, code page 1252", "db/AREACODES.DB", 97, "Cities", QStringLiteral("San José")},
    {"last record of a 16 KB block table", "db/AREACODES.DB", 369, "Cities", QStringLiteral("Saginaw")},
};

// The sample's records of a file, read once per file.
const QList<Record>& recordsOf(const SampleCopy& samples, const QString& file,
                               std::map<QString, QList<Record>>& read) {
    // std::map keeps every element in place, so a reference returned for one file stays valid
    // while later files are added.
    auto found = read.find(file);
    if (found == read.end())
        found = read.emplace(file, Table(samples.path(file)).readAll()).first;
    return found->second;
}

// Opens the table only for its field list. Returns -1 when no field has the name, which the
// caller's assertion turns into a failure.
int fieldIndex(const SampleCopy& samples, const QString& file, const QString& name) {
    const Table table(samples.path(file));
    for (qsizetype i = 0; i < table.fields().size(); ++i)
        if (table.fields()[i].name == name)
            return static_cast<int>(i);
    return -1;
}

TEST(ParadoxSampleTables, EveryFieldTypeAndNullAgainstZero) {
    const SampleCopy samples;
    std::map<QString, QList<Record>> read;
    for (const ValueCase& c : kValues) {
        SCOPED_TRACE(c.name);
        const QString file = QString::fromUtf8(c.file);
        const QList<Record>& records = recordsOf(samples, file, read);
        // Looked up by name, so a case does not depend on field order.
        const int field = fieldIndex(samples, file, QString::fromUtf8(c.field));
        ASSERT_GE(field, 0);
        ASSERT_LT(c.record, records.size());
        const QVariant& actual = records[c.record][field];
        // An invalid expectation asks for NULL; no value is compared.
        if (!c.expected.isValid()) {
            EXPECT_FALSE(actual.isValid()) << actual.toString().toStdString();
            continue;
        }
        ASSERT_TRUE(actual.isValid());
        // The type is compared before the value. A long's int 2 and a double 2.0 cannot pass for
        // each other, and a BCD must come as text such as "1.23", not as a number.
        EXPECT_EQ(actual.metaType(), c.expected.metaType()) << actual.metaType().name();
        EXPECT_EQ(actual, c.expected) << actual.toString().toStdString();
    }
}

TEST(ParadoxSampleTables, AccentedTextsOfTheCodePage) {
    const SampleCopy samples;
    const QList<Record> records = Table(samples.path(QStringLiteral("db/AREACODES.DB"))).readAll();
    std::map<QString, QString> cities;
    for (const Record& record : records)
        cities[record[0].toString()] = record[2].toString();
    EXPECT_EQ(cities["408"], QStringLiteral("San José"));
    EXPECT_EQ(cities["418"], QStringLiteral("Québec, Gaspé, southeastern"));
    EXPECT_EQ(cities["819"],
              QStringLiteral("Sherbrooke, Hull, Trois-Rivières, Kuujjuaq, central and northern"));
}

struct BlobCase {
    const char* name;
    const char* file;
    int record;
    int field;
    int length;        // characters of a memo, bytes of another blob
    const char* sha1;  // of a memo's UTF-8, of another blob's bytes
};

const BlobCase kBlobs[] = {
    {"memo in a shared .MB block", "fields/memo.db", 0, 1, 555, "6e54392ec92e9b1de1fc90b247668a5fb32bf8f8"},
    {"memo in the leader", "fields/memo.db", 1, 1, 12, "aa18a208c7f07eb809473b27beae91777c1c7fbf"},
    {"formatted memo", "fields/fmemo.db", 0, 1, 169, "0725c2c24e1dd237628332c367c79c389a41158e"},
    {"longer formatted memo", "fields/fmemo.db", 1, 1, 726, "ee4977fa062339f190794a021941b47f1378f35d"},
    {"memo, slot 63", "db/CUSTOMER.DB", 1, 8, 518, "f121299167319dacdc244b25de8b68779f2a7da4"},
    {"memo, slot 62", "db/CUSTOMER.DB", 2, 8, 318, "5b3261ff01c0db5023107929969192b1d01af78e"},
    {"memo in a block of its own", "db/CUSTOMER.DB", 3, 8, 56864, "9a546bc818fa874243d8d76d7e3e87d368285bcc"},
    {"memo, slot 60", "db/CUSTOMER.DB", 4, 8, 426, "38aa7760325505c6eead2337ecec051270337aa9"},
    {"memo of a template", "db/HERCULES.DB", 3, 1, 347, "6ebdf69fafd88ddb29a88588bcda476c8fa803c3"},
    {"memo of the last template", "db/HERCULES.DB", 19, 1, 409, "8539e0c21f06e552726118e797e10494df2ab0da"},
};

TEST(ParadoxSampleTables, MemosAndFormattedMemosWhole) {
    const SampleCopy samples;
    std::map<QString, QList<Record>> read;
    for (const BlobCase& c : kBlobs) {
        SCOPED_TRACE(c.name);
        const QVariant value = recordsOf(samples, QString::fromUtf8(c.file), read).at(c.record).at(c.field);
        // A QString value is taken as a memo; any other type is taken as bytes.
        const bool memo = value.typeId() == QMetaType::QString;
        const QByteArray bytes = memo ? value.toString().toUtf8() : value.toByteArray();
        // A memo's length counts QString units. For example, the memo in the leader,
        // "01234567890\n", is 12, the same value kValues checks.
        EXPECT_EQ(memo ? value.toString().size() : bytes.size(), c.length);
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex(), QByteArray(c.sha1));
    }
}

TEST(ParadoxSampleTables, RecordsComeInChainOrderOneBlockAtATime) {
    const SampleCopy samples;
    Table table(samples.path(QStringLiteral("db/ORDERS.DB")));
    QList<double> orders;
    // forEachRecord hands the records over one at a time in chain order; field 0 is the order
    // number.
    table.forEachRecord([&orders](const Record& record) { orders << record[0].toDouble(); });
    ASSERT_EQ(orders.size(), 224);
    EXPECT_EQ(orders.first(), 1001.0);
    EXPECT_EQ(orders.at(100), 1103.0);
    EXPECT_EQ(orders.last(), 1669.0);
    // A second pass reads the file again and gives the same.
    EXPECT_EQ(table.readAll().size(), 224);
}

// Space a delete left behind: bytes past a block's last record, and a block
// taken out of the chain (put on the free list), still hold old records that
// must not be read.
TEST(ParadoxSampleTables, DeletedSpaceIsNotRead) {
    const struct {
        const char* name;
        std::function<void(const SampleCopy&)> deleteRecords;
        int records;
        double sumOfOrders;
    } cases[] = {
        {"last record of block 2",
         [](const SampleCopy& s) {
             // Block 2 starts after the 2048-byte header and the first 2048-byte block. The 16-bit
             // value at its byte 4 becomes 26 × 71 = 1846: 26 of ORDERS.DB's 71-byte records.
             s.patch("db/ORDERS.DB", 2048 + 2048 + 4, le16Bytes(26 * 71));
             s.patch("db/ORDERS.DB", 0x06, QByteArray("\xdf\x00\x00\x00", 4));
         },
         223, 254531.0},
        {"block 5 freed",
         [](const SampleCopy& s) {
             s.patch("db/ORDERS.DB", 2048 + 3 * 2048, le16Bytes(6));      // block 4 goes on to 6
             s.patch("db/ORDERS.DB", 2048 + 5 * 2048 + 2, le16Bytes(4));  // block 6 follows 4
             s.patch("db/ORDERS.DB", 2048 + 4 * 2048, le16Bytes(0));      // block 5 ends the free list
             s.patch("db/ORDERS.DB", 0x4D, le16Bytes(5));
             s.patch("db/ORDERS.DB", 0x06, QByteArray("\xc4\x00\x00\x00", 4));
         },
         196, 223884.0},
    };
    // Each case works on a fresh copy, so one case's patches never reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleCopy samples;
        c.deleteRecords(samples);
        const QList<Record> records = Table(samples.path(QStringLiteral("db/ORDERS.DB"))).readAll();
        double sum = 0;
        for (const Record& record : records)
            sum += record[0].toDouble();
        EXPECT_EQ(records.size(), c.records);
        // The sum checks which records were dropped, not only how many; in the second case 224 −
        // 196 = 28 records leave with block 5.
        EXPECT_EQ(sum, c.sumOfOrders);
    }
}

// Blocks of 1 to 32 KB: DECIMAL.DB's only block (9 records of 8 bytes) read
// with the header saying 1 KB, and again padded to 32 KB.
TEST(ParadoxSampleTables, BlockSizesFromOneTo32KB) {
    // The two ends of the range, 1 and 32 KB.
    for (const int kib : {1, 32}) {
        SCOPED_TRACE(kib);
        const SampleCopy samples;
        const QString file = QStringLiteral("db/DECIMAL.DB");
        // Byte 0x05 gets the size in KB, which header().blockSize must report as kib × 1024.
        samples.patch(file, 0x05, QByteArray(1, static_cast<char>(kib)));
        if (kib == 32)
            samples.patch(file, 4096, QByteArray(2048 + 32 * 1024 - 4096, '\0'));
        Table table(samples.path(file));
        EXPECT_EQ(table.header().blockSize, kib * 1024);
        const QList<Record> records = table.readAll();
        ASSERT_EQ(records.size(), 9);
        // The same values kValues gives for records 6 and 8.
        EXPECT_EQ(records[6][0], QVariant(200.36));
        EXPECT_EQ(records[8][0], QVariant(-1.387));
    }
}

// The samples hold memos only; the other blob types keep their data the same
// way, so a memo field declared as another blob type gives the memo's bytes
// (a graphic's block carries 8 more header bytes, counted in its length).
TEST(ParadoxSampleTables, OtherBlobTypesGiveTheirBytes) {
    const struct {
        const char* name;
        const char* file;
        // Offset of the byte that holds the blob field's type, patched to the case's type.
        qint64 typeByte;  // where the blob field's descriptor is
        char type;
        int record;
        int field;
        int length;
        const char* sha1;
    } cases[] = {
        {"binary in a shared block", "fields/memo.db", 0x7A, 0x0D, 0, 1, 555,
         "6e54392ec92e9b1de1fc90b247668a5fb32bf8f8"},
        {"OLE in a shared block", "fields/memo.db", 0x7A, 0x0F, 0, 1, 555,
         "6e54392ec92e9b1de1fc90b247668a5fb32bf8f8"},
        {"binary in the leader", "fields/memo.db", 0x7A, 0x0D, 1, 1, 12,
         "aa18a208c7f07eb809473b27beae91777c1c7fbf"},
        {"graphic in a block of its own", "db/CUSTOMER.DB", 0x88, 0x10, 3, 8, 56856,
         "3af432233e0d422b6c46a50c3f5fb4d4ec2472c2"},
    };
    // A fresh copy per case, since each case rewrites the type byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleCopy samples;
        samples.patch(QString::fromUtf8(c.file), c.typeByte, QByteArray(1, c.type));
        const QVariant value =
            Table(samples.path(QString::fromUtf8(c.file))).readAll().at(c.record).at(c.field);
        // Every one of these types must come as QByteArray, never as QString.
        ASSERT_EQ(value.typeId(), QMetaType::QByteArray);
        // Binary and OLE keep the memo's 555 and 12 and its hash. The graphic gives 56856 bytes,
        // eight fewer than the 56864 of the memo the same record holds in kBlobs.
        EXPECT_EQ(value.toByteArray().size(), c.length);
        EXPECT_EQ(QCryptographicHash::hash(value.toByteArray(), QCryptographicHash::Sha1).toHex(),
                  QByteArray(c.sha1));
    }
}

// A level 3 table has no second fixed part (0x58-0x77) and names no code
// page: date4.db laid out so.
TEST(ParadoxSampleTables, LevelThreeLayout) {
    const SampleCopy samples;
    const QString path = samples.path(QStringLiteral("fields/date4.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The first 2048 bytes hold the header.
    QByteArray header = file.read(2048);
    const int used = 222;  // the header's real size
    // Cuts out bytes 0x58 to 0x77, 32 bytes, leaving 222 − 32 = 190 header bytes.
    QByteArray level3 = header.left(0x58) + header.mid(0x78, used - 0x78);
    // Byte 0x39 becomes 3, the level header().version must then report.
    level3[0x39] = 3;
    level3.replace(0x25, 4, QByteArray(4, '\0'));  // level 3 keeps its password here; none
    // Padded back to 2048 bytes, so the data block stays where it was.
    level3 += QByteArray(2048 - level3.size(), '\0');
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(level3), 2048);
    file.close();

    Table table(path);
    EXPECT_EQ(table.header().version, 3);
    // With no code page named, the reader must give 437.
    EXPECT_EQ(table.header().codePage, 437);
    ASSERT_EQ(table.fields().size(), 1);
    EXPECT_EQ(table.fields()[0].name, QStringLiteral("DATE"));
    const QList<Record> records = table.readAll();
    ASSERT_EQ(records.size(), 3);
    // The same dates kValues expects from the unchanged date4.db.
    EXPECT_EQ(records[0][0], QVariant(QDate(2018, 1, 1)));
    EXPECT_EQ(records[2][0], QVariant(QDate(2018, 1, 2)));
}

}  // namespace
}  // namespace zelvar::test

// Field values into bytes: every field of every engine-written sample back
// to the very bytes it was read from, the limits of each type, and the values
// a field cannot hold refused with the value named.
#include "store/paradox/field_encoding.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include "sample_copy.h"
#include "store/paradox/sql_value.h"
#include "store/paradox/table.h"

namespace zelvar::test {
namespace {

using store::paradox::BadValue;
using store::paradox::decodeValue;
using store::paradox::encodeValue;
using store::paradox::Field;
using store::paradox::FieldType;
using store::paradox::isBlobType;
using store::paradox::SqlValue;
using store::paradox::sqlValueOf;
using store::paradox::Table;
using store::paradox::TextDecoder;
using store::paradox::TextEncoder;

// Builds an Integer SqlValue; the braced list fills kind, integer, real and bytes in that order,
// so each helper sets only the member its kind uses and zeroes the others.
SqlValue integer(qint64 v) {
    return {SqlValue::Kind::Integer, v, 0, {}};
}
SqlValue real(double v) {
    return {SqlValue::Kind::Real, 0, v, {}};
}
// Text goes in as UTF-8 bytes; conversion to the field's code page is done by the TextEncoder
// handed to encodeValue, as the accented-text test shows with one string giving different bytes
// per code page.
SqlValue text(const QString& v) {
    return {SqlValue::Kind::Text, 0, 0, v.toUtf8()};
}
SqlValue blob(const QByteArray& v) {
    return {SqlValue::Kind::Blob, 0, 0, v};
}

// Collects the table files of the sample copy's db and fields folders, matching both letter cases
// of the extension; sorting fixes the order, so failures name tables and records in a repeatable
// sequence.
QStringList sampleTables(const SampleCopy& samples) {
    QStringList tables;
    for (const QString& folder : {QStringLiteral("db"), QStringLiteral("fields")}) {
        QDirIterator it(samples.path(folder), {QStringLiteral("*.db"), QStringLiteral("*.DB")}, QDir::Files);
        while (it.hasNext())
            tables.append(it.next());
    }
    tables.sort();
    return tables;
}

// The engine leaves junk nibbles past the ~17 digits a double carries in a
// BCD field of many decimals; those bytes cannot come back, their value can.
bool hasJunkNibbles(const Field& field, QByteArrayView bytes) {
    // Only BCD fields are checked, and a field whose first byte is zero is never counted as having
    // junk.
    if (field.type != FieldType::Bcd || bytes.front() == 0)
        return false;
    // The sign is the top bit of the first byte, clear for negatives, and negative digits are
    // stored inverted, so each nibble is flipped back with ^0x0F before the test. Example: in a
    // negative field a nibble 0x5 becomes 0xA, above 9, so it is junk, while in a positive field
    // 0x5 is a plain digit.
    const bool negative = !(static_cast<unsigned char>(bytes.front()) & 0x80);
    for (qsizetype i = 1; i < bytes.size(); ++i)
        for (const int nibble : {static_cast<unsigned char>(bytes[i]) >> 4, bytes[i] & 0x0F})
            if ((negative ? nibble ^ 0x0F : nibble) > 9)
                return true;
    return false;
}

// The reader gives the digits up to the junk; the same value written back
// has every decimal of the field.
QString withoutTrailingZeros(QString digits) {
    // Only a value with a decimal point is trimmed: "1.2300" gives "1.23" and "5.00" gives "5",
    // while "100" stays as it is.
    if (digits.contains(u'.')) {
        while (digits.endsWith(u'0'))
            digits.chop(1);
        if (digits.endsWith(u'.'))
            digits.chop(1);
    }
    return digits;
}

// Decodes every non-blob field of every sample record, encodes the value again with the encoder of
// the table's code page, and expects the very bytes it came from; BCD fields with junk nibbles are
// compared by value instead.
TEST(ParadoxFieldEncoding, EveryFieldOfEverySampleComesBackToItsBytes) {
    const SampleCopy samples;
    int compared = 0;
    for (const QString& path : sampleTables(samples)) {
        Table table(path);
        const std::optional<TextEncoder> encoder = TextEncoder::forCodePage(table.header().codePage);
        ASSERT_TRUE(encoder) << path.toStdString();
        // Records are walked by the header's record size: record n starts at n times recordSize,
        // and each field is the slice at its offset and size within that record.
        const QByteArray records = table.readRecordBytes();
        const int size = table.header().recordSize;
        for (qsizetype at = 0; at < records.size(); at += size) {
            const QByteArrayView record(records.constData() + at, size);
            for (const Field& field : table.fields()) {
                if (isBlobType(field.type))
                    continue;
                const QByteArrayView bytes = record.sliced(field.offset, field.size);
                const QVariant value = decodeValue(field, bytes, table.decoder());
                // BCD digits as text: a double would lose those of a field of many decimals.
                const SqlValue sql = field.type == FieldType::Bcd && value.isValid()
                                         ? text(value.toString())
                                         : sqlValueOf(field, value);
                // The encoder is the one for the table header's code page, so text fields must
                // come back in the same single-byte form they were read from.
                const QByteArray encoded = encodeValue(field, sql, *encoder);
                const std::string where = path.toStdString() + " record " + std::to_string(at / size) +
                                          " field " + field.name.toStdString();
                // Junk nibbles cannot be written back, so the original and the re-encoded bytes
                // are both decoded to text and compared after trimming trailing zeros, since the
                // re-encoded value carries every decimal of the field.
                if (hasJunkNibbles(field, bytes))
                    EXPECT_EQ(withoutTrailingZeros(decodeValue(field, encoded, table.decoder()).toString()),
                              withoutTrailingZeros(value.toString()))
                        << where;
                else
                    EXPECT_EQ(encoded.toHex(), bytes.toByteArray().toHex()) << where;
                ++compared;
            }
        }
    }
    // A floor on the number of compared fields keeps the test from passing when the sample folders
    // are empty or no table is found.
    EXPECT_GT(compared, 2500);
}

// One expected encoding: the value written into a field of this type and size must give exactly
// these bytes; decimals matters only to the BCD cases, and defaults to 0 for the rest.
struct EdgeCase {
    const char* name;
    FieldType type;
    int size;
    SqlValue value;
    // Compared after toLower, so the hex may be written in either case.
    QByteArray expected;  // hex
    int decimals = 0;
};

// Builds a bare field for encodeValue; offset is left at its default since encoding yields only
// the field's own bytes.
Field fieldOf(FieldType type, int size, int decimals) {
    Field field;
    field.name = QStringLiteral("F");
    field.type = type;
    field.size = size;
    field.decimals = decimals;
    return field;
}

// Pins each type's boundaries: NULL, given as a default SqlValue, encodes to all zero bytes while
// zero does not; the lowest short is -32767 because -32768 is refused as the NULL pattern in the
// refusal test; text values are parsed into numbers, logicals and dates; BCD and Number minus zero
// write the same bytes as zero.
TEST(ParadoxFieldEncoding, EdgeValues) {
    const EdgeCase cases[] = {
        {"short zero is no NULL", FieldType::Short, 2, integer(0), "8000"},
        {"short NULL", FieldType::Short, 2, {}, "0000"},
        {"short max", FieldType::Short, 2, integer(32767), "ffff"},
        {"short min", FieldType::Short, 2, integer(-32767), "0001"},
        {"short from a whole real", FieldType::Short, 2, real(-2.0), "7ffe"},
        {"long max", FieldType::Long, 4, integer(2147483647), "ffffffff"},
        {"long min", FieldType::Long, 4, integer(-2147483647), "00000001"},
        {"autoincrement", FieldType::AutoIncrement, 4, integer(1234), "800004d2"},
        {"number zero", FieldType::Number, 8, real(0.0), "8000000000000000"},
        {"number minus zero is the zero", FieldType::Number, 8, real(-0.0), "8000000000000000"},
        {"number -1", FieldType::Number, 8, real(-1.0), "400fffffffffffff"},
        {"money negative", FieldType::Money, 8, real(-12.37), "3fd7428f5c28f5c2"},
        {"money from an integer", FieldType::Money, 8, integer(3), "c008000000000000"},
        {"short bound as text", FieldType::Short, 2, text(" -12 "), "7ff4"},
        {"number bound as text", FieldType::Number, 8, text("2.5"), "c004000000000000"},
        {"logical bound as text", FieldType::Logical, 1, text("1"), "81"},
        {"logical true", FieldType::Logical, 1, integer(1), "81"},
        {"logical false", FieldType::Logical, 1, integer(0), "80"},
        {"date 1 Jan of year 1", FieldType::Date, 4, text("0001-01-01"), "80000001"},
        {"date at midnight", FieldType::Date, 4, text("2018-01-01 00:00:00"), "800b3db7"},
        {"time with ms", FieldType::Time, 4, text("10:00:00.250"), "822551fa"},
        {"timestamp", FieldType::Timestamp, 8, text("2020-02-01 01:00:01"), "c2ccf98acb193400"},
        {"timestamp with ms", FieldType::Timestamp, 8, text("2020-02-01 01:00:01.5"), "c2ccf98acb1a2e00"},
        {"bcd 1.23", FieldType::Bcd, 17, text("1.23"), "c200000000000000000000000000000123", 2},
        {"bcd -1.23", FieldType::Bcd, 17, real(-1.23), "42fffffffffffffffffffffffffffffedc", 2},
        {"bcd zero", FieldType::Bcd, 17, integer(0), "c200000000000000000000000000000000", 2},
        {"bcd minus zero", FieldType::Bcd, 17, text("-0.00"), "c200000000000000000000000000000000", 2},
        {"bytes padded", FieldType::Bytes, 4, blob(QByteArray("\x01\x00\xff", 3)), "0100ff00"},
    };
    // Code page 1252 serves every case here; no case encodes Alpha text, so the code page does not
    // change the expected bytes.
    const std::optional<TextEncoder> encoder = TextEncoder::forCodePage(1252);
    for (const EdgeCase& c : cases) {
        const Field field = fieldOf(c.type, c.size, c.decimals);
        EXPECT_EQ(encodeValue(field, c.value, *encoder).toHex(), c.expected.toLower()) << c.name;
    }
}

// One accented text gives different bytes in 1252 than in 850 and 437, which agree on these
// letters; each encoding must also decode back to the original string with the decoder of the same
// code page.
TEST(ParadoxFieldEncoding, AccentedTextsInEachCodePage) {
    struct TextCase {
        int codePage;
        const char* text;
        QByteArray expected;  // hex
    };
    const TextCase cases[] = {
        {1252, "Saída", "5361ed6461"},
        {850, "Saída", "5361a16461"},
        {437, "Saída", "5361a16461"},
        {1252, "Usuários", "557375e172696f73"},
        {850, "Usuários", "557375a072696f73"},
        {437, "Usuários", "557375a072696f73"},
        {850, "Ação", "4187c66f"},
        {1252, "Ação", "41e7e36f"},
    };
    for (const TextCase& c : cases) {
        const std::optional<TextEncoder> encoder = TextEncoder::forCodePage(c.codePage);
        ASSERT_TRUE(encoder);
        const Field field = fieldOf(FieldType::Alpha, 10, 0);
        const QByteArray bytes = encodeValue(field, text(QString::fromUtf8(c.text)), *encoder);
        // An Alpha field is padded with zero bytes up to its size: "Saída" is five bytes, ten hex
        // digits, so 2 * (10 - 5) = 10 zeros are appended to fill the field's ten bytes.
        EXPECT_EQ(bytes.toHex(), c.expected + QByteArray(2 * (10 - c.expected.size() / 2), '0'))
            << c.codePage << " " << c.text;
        EXPECT_EQ(decodeValue(field, bytes, *TextDecoder::forCodePage(c.codePage)).toString(),
                  QString::fromUtf8(c.text));
    }
}

// Each value must be refused with a BadValue whose message contains the offending value; a value
// that is accepted is reported as a failure, and any other exception escapes and fails the test.
TEST(ParadoxFieldEncoding, ValuesAFieldCannotHoldAreRefusedByName) {
    // inMessage is text the refusal's message must contain, such as the quoted value, the
    // character the code page lacks or the byte count; decimals defaults to 0 as in EdgeCase.
    struct Refusal {
        const char* name;
        FieldType type;
        int size;
        int codePage;
        SqlValue value;
        const char* inMessage;
        int decimals = 0;
    };
    const Refusal cases[] = {
        {"text longer than the field", FieldType::Alpha, 4, 1252, text("Saída"), "\"Saída\""},
        {"character not in 437", FieldType::Alpha, 10, 437, text("Ação"), "ã"},
        {"euro not in 850", FieldType::Alpha, 10, 850, text("R€ 5"), "€"},
        {"short past its range", FieldType::Short, 2, 1252, integer(32768), "32768"},
        {"short's NULL pattern", FieldType::Short, 2, 1252, integer(-32768), "-32768"},
        {"fraction into a short", FieldType::Short, 2, 1252, real(1.5), "1.5"},
        {"long past its range", FieldType::Long, 4, 1252, integer(3000000000LL), "3000000000"},
        {"text into a long", FieldType::Long, 4, 1252, text("doze"), "\"doze\""},
        {"whole number past a long", FieldType::Long, 4, 1252, real(1e19), "1e+19"},
        {"logical 2", FieldType::Logical, 1, 1252, integer(2), "2"},
        {"year 0", FieldType::Date, 4, 1252, text("0000-12-31"), "0000-12-31"},
        {"31 February", FieldType::Date, 4, 1252, text("2024-02-31"), "2024-02-31"},
        {"date with a time", FieldType::Date, 4, 1252, text("2024-02-01 10:00:00"), "2024-02-01 10:00:00"},
        {"time past the day", FieldType::Time, 4, 1252, text("24:00:00"), "24:00:00"},
        {"infinite number", FieldType::Number, 8, 1252, real(INFINITY), "inf"},
        {"bcd with too many decimals", FieldType::Bcd, 17, 1252, text("1.234"), "1.234", 2},
        {"bcd too long", FieldType::Bcd, 17, 1252, text("123456789012345678901234567890123"), "1234", 0},
        {"bytes longer than the field", FieldType::Bytes, 2, 1252, blob("abc"), "3 bytes"},
    };
    for (const Refusal& c : cases) {
        const Field field = fieldOf(c.type, c.size, c.decimals);
        try {
            encodeValue(field, c.value, *TextEncoder::forCodePage(c.codePage));
            // Reached only when encodeValue returned, that is, the value was accepted.
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const BadValue& bad) {
            EXPECT_TRUE(bad.what.contains(QString::fromUtf8(c.inMessage)))
                << c.name << ": " << bad.what.toStdString();
        }
    }
}

}  // namespace
}  // namespace zelvar::test

// Field values from their bytes, built by the format's rules (big-endian with
// the sign bit flipped, doubles with every bit inverted when negative, day 1
// = 1 January of year 1), for the types no sample holds and the limits of
// those that do; and the code pages a header can name.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <optional>

#include "store/paradox/code_pages.h"
#include "store/paradox/field_decoding.h"

namespace zelvar::test {
namespace {

using store::paradox::BadValue;
using store::paradox::decodeValue;
using store::paradox::Field;
using store::paradox::FieldType;
using store::paradox::TextDecoder;

// One row of the decoding table: a field type, its raw bytes, the value decodeValue must give
// back, and the field's decimals, which only the BCD rows set. An invalid expected value means the
// decoder must return NULL.
struct ValueCase {
    const char* name;
    FieldType type;
    QByteArray bytes;
    QVariant expected;  // invalid: NULL
    int decimals = 0;
};

// The size is passed explicitly so that zero bytes inside the literal are kept. Without it, the
// array would end at the first zero byte.
QByteArray b(const char* bytes, int size) {
    return QByteArray(bytes, size);
}

// Builds a 17-byte BCD field: the head byte first, zeros after it, and the tail right-aligned at
// the end. For tailSize 5 the tail fills bytes 12 to 16.
QByteArray bcd(unsigned char head, const char* tail, int tailSize) {
    QByteArray bytes(17, '\0');
    bytes[0] = static_cast<char>(head);
    // Only the last tailSize bytes are written. Callers keep tailSize at most 16 so the head byte
    // stays as given.
    for (int i = 0; i < tailSize; ++i)
        bytes[17 - tailSize + i] = tail[i];
    return bytes;
}

// Sign clear, every digit inverted.
QByteArray negativeBcdZero() {
    // The table expects this to read as "0.00" with 2 decimals, with no minus sign.
    return QByteArray(1, '\x42') + QByteArray(16, '\xff');
}

// The rows sit on boundaries: zero against NULL, day 1 of the calendar, midnight, and the last
// millisecond of a day. Integers are big-endian with the top bit flipped. So 0x80 0x00 is zero,
// and 0x7f 0xff, flipped to 0xffff, is -1.
const ValueCase kValues[] = {
    {"short zero is no NULL", FieldType::Short, b("\x80\x00", 2), 0},
    {"short NULL", FieldType::Short, b("\x00\x00", 2), QVariant()},
    {"short -1", FieldType::Short, b("\x7f\xff", 2), -1},
    {"short 256", FieldType::Short, b("\x81\x00", 2), 256},
    {"long -2", FieldType::Long, b("\x7f\xff\xff\xfe", 4), -2},
    {"autoincrement 1", FieldType::AutoIncrement, b("\x80\x00\x00\x01", 4), 1},
    {"number zero is no NULL", FieldType::Number, b("\x80\x00\x00\x00\x00\x00\x00\x00", 8), 0.0},
    {"number NULL", FieldType::Number, QByteArray(8, '\0'), QVariant()},
    {"number 1", FieldType::Number, b("\xbf\xf0\x00\x00\x00\x00\x00\x00", 8), 1.0},
    {"number -1", FieldType::Number, b("\x40\x0f\xff\xff\xff\xff\xff\xff", 8), -1.0},
    {"money -12.50", FieldType::Money, b("\x3f\xd6\xff\xff\xff\xff\xff\xff", 8), -12.5},
    {"logical false", FieldType::Logical, b("\x80", 1), false},
    {"logical NULL", FieldType::Logical, b("\x00", 1), QVariant()},
    {"first day of the calendar", FieldType::Date, b("\x80\x00\x00\x01", 4), QDate(1, 1, 1)},
    {"date", FieldType::Date, b("\x80\x0b\x3d\xb7", 4), QDate(2018, 1, 1)},
    {"midnight is no NULL", FieldType::Time, b("\x80\x00\x00\x00", 4), QTime(0, 0)},
    {"timestamp with milliseconds", FieldType::Timestamp, b("\xc1\x94\x99\x77\xd0\x00\x00\x00", 8),
     QDateTime(QDate(1, 1, 1), QTime(0, 0, 0, 500), QTimeZone::utc())},
    {"timestamp at the end of a day", FieldType::Timestamp, b("\xc2\xcd\x12\xc4\x96\x47\xff\x80", 8),
     QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59, 999), QTimeZone::utc())},
    {"BCD of 4 decimals", FieldType::Bcd, bcd(0xC4, "\x01\x23\x45\x67\x89", 5), QStringLiteral("12345.6789"),
     4},
    {"negative BCD zero", FieldType::Bcd, negativeBcdZero(), QStringLiteral("0.00"), 2},
    {"alpha in code page 1252", FieldType::Alpha, b("\x41\xe7\xe3\x6f\x00\x00", 6), QStringLiteral("Ação")},
    {"empty alpha is NULL", FieldType::Alpha, QByteArray(6, '\0'), QVariant()},
    {"bytes", FieldType::Bytes, b("\x00\x01", 2), b("\x00\x01", 2)},
};

// Every row goes through one code page 1252 decoder. Each field's size is taken from its own
// bytes, so the field and the buffer always agree.
TEST(ParadoxValues, EachTypeFromItsBytes) {
    const std::optional<TextDecoder> decoder = TextDecoder::forCodePage(1252);
    ASSERT_TRUE(decoder);
    for (const ValueCase& c : kValues) {
        SCOPED_TRACE(c.name);
        Field field;
        field.type = c.type;
        field.size = static_cast<int>(c.bytes.size());
        field.decimals = c.decimals;
        const QVariant actual = decodeValue(field, c.bytes, *decoder);
        // NULL rows are compared by validity alone, since an invalid QVariant has no type to
        // compare.
        if (!c.expected.isValid()) {
            EXPECT_FALSE(actual.isValid());
            continue;
        }
        // The type is checked on its own because QVariant equality compares numeric types by
        // value. Without this check, an int 0 would pass for a double 0.0.
        EXPECT_EQ(actual.metaType(), c.expected.metaType()) << actual.metaType().name();
        EXPECT_EQ(actual, c.expected) << actual.toString().toStdString();
    }
}

// Bytes that no value can have must throw BadValue instead of decoding to something. The cases are
// a logical byte outside its two values, times outside one day, dates and timestamps before day 1,
// and a BCD whose head disagrees with its field's decimals.
TEST(ParadoxValues, BytesNoValueCanHaveAreRefused) {
    const std::optional<TextDecoder> decoder = TextDecoder::forCodePage(850);
    const struct {
        const char* name;
        FieldType type;
        QByteArray bytes;
        int decimals;
    } cases[] = {
        {"logical neither false nor true", FieldType::Logical, b("\x05", 1), 0},
        {"time past the end of the day", FieldType::Time, b("\x85\x26\x5c\x00", 4), 0},
        {"negative time", FieldType::Time, b("\x7f\xff\xff\xff", 4), 0},
        {"date before day 1", FieldType::Date, b("\x7f\xff\xff\xfb", 4), 0},
        {"BCD of other decimals than its field", FieldType::Bcd, bcd(0xC3, "\x01", 1), 2},
        {"timestamp before day 1", FieldType::Timestamp, b("\xbf\xf0\x00\x00\x00\x00\x00\x00", 8), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Field field;
        field.type = c.type;
        field.size = static_cast<int>(c.bytes.size());
        field.decimals = c.decimals;
        EXPECT_THROW(decodeValue(field, c.bytes, *decoder), BadValue);
    }
}

// The same words are written in several code pages, so the bytes differ while the text stays the
// same. Code page numbers with no decoder give an empty optional rather than a fallback.
TEST(ParadoxCodePages, TextsOfEachCodePage) {
    const struct {
        int codePage;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {437, "\x80\x61\x20\x82\x74\x82\x20\x85\x20\x5a\x81\x72\x69\x63\x68",
         QStringLiteral("Ça été à Zürich")},
        {850, "\x41\x87\xc6\x6f\x20\x53\xc6\x6f\x20\x4a\x6f\xc6\x6f", QStringLiteral("Ação São João")},
        {860, "\x41\x87\x84\x6f\x20\x53\x84\x6f\x20\x4a\x6f\x84\x6f", QStringLiteral("Ação São João")},
        {1252, "\x41\xe7\xe3\x6f\x20\x53\xe3\x6f\x20\x4a\x6f\xe3\x6f", QStringLiteral("Ação São João")},
        {852, "\x9d\xa2\x64\xab\x20\xa6\x69\x6c\x69\x6e\x61", QStringLiteral("Łódź Žilina")},
        {1250, "\xa3\xf3\x64\x9f\x20\x8e\x69\x6c\x69\x6e\x61", QStringLiteral("Łódź Žilina")},
        {936, "\xd6\xd0\xce\xc4", QStringLiteral("中文")},
        {866, "\x8c\xae\xe1\xaa\xa2\xa0", QStringLiteral("Москва")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        // ASSERT_TRUE ends the test at the first code page without a decoder, before decode would
        // be called on an empty optional.
        const std::optional<TextDecoder> decoder = TextDecoder::forCodePage(c.codePage);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->decode(c.bytes), c.text);
    }
    EXPECT_FALSE(TextDecoder::forCodePage(0));
    EXPECT_FALSE(TextDecoder::forCodePage(99999));
}

}  // namespace
}  // namespace zelvar::test

/*
 * Undoes the writer's value encoding. decodeValue treats an all-zero field as NULL, then reverses
 * the flipped integer and double forms, turns day numbers and milliseconds into Qt dates and
 * times, and rebuilds BCD as text. Impossible bytes or out-of-calendar values throw BadValue.
 * blobPointer splits a blob field into its leader and the two values that follow it.
 */
#include "store/paradox/field_decoding.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "store/paradox/bytes.h"

namespace zelvar::store::paradox {

namespace {

// Day 1 of the format is 1 January of year 1 (proleptic Gregorian).
constexpr qint64 kJulianDayBeforeDayOne = 1721425;
constexpr qint64 kMsPerDay = 86400000;

}  // namespace

// The overlapping memcmp compares each byte with the one before it, so it succeeds only when all
// bytes are equal; with the first byte 0, that means all zero. An empty field counts as zero.
bool allZero(QByteArrayView bytes) {
    // Every byte equal to the first, which is 0.
    return bytes.isEmpty() || (bytes.front() == 0 && std::memcmp(bytes.data(), bytes.data() + 1,
                                                                 static_cast<size_t>(bytes.size() - 1)) == 0);
}

// Integers are stored big-endian with the sign bit flipped, so that the bytes
// sort as the numbers do.
qint64 flippedInteger(QByteArrayView bytes) {
    quint64 raw = 0;
    for (const char byte : bytes)
        raw = (raw << 8) | static_cast<unsigned char>(byte);
    const int bits = 8 * static_cast<int>(bytes.size());
    // Subtracting 2 to the power (bits-1) undoes the sign flip, e.g. bytes 0x80 0x01 give 0x8001 -
    // 0x8000 = 1.
    return static_cast<qint64>(raw) - (qint64(1) << (bits - 1));
}

// Doubles: positive ones have the sign bit set, negative ones every bit inverted.
double flippedDouble(QByteArrayView bytes) {
    quint64 raw = 0;
    for (const char byte : bytes)
        raw = (raw << 8) | static_cast<unsigned char>(byte);
    // A set sign bit marks a positive value and is cleared; otherwise every bit is inverted. For
    // example, 0xBFF0... gives 0x3FF0..., which is 1.0.
    raw = (raw & 0x8000000000000000ULL) ? raw & ~0x8000000000000000ULL : ~raw;
    double value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

namespace {

QDate dayNumberToDate(qint64 day) {
    // Day 1 is 1 January of year 1, so day numbers below 1 are rejected without being converted.
    const QDate date = day >= 1 ? QDate::fromJulianDay(day + kJulianDayBeforeDayOne) : QDate();
    if (!date.isValid())
        throw BadValue{QStringLiteral("dia %1 fora do calendário").arg(day)};
    return date;
}

QTime msToTime(qint64 ms) {
    if (ms < 0 || ms >= kMsPerDay)
        throw BadValue{QStringLiteral("hora de %1 ms fora do dia").arg(ms)};
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDateTime timestamp(double ms) {
    const qint64 whole = timestampMs(ms);
    // timestampMs has already guaranteed at least one whole day, so the day number is at least 1.
    // The result is built in UTC so that no local time zone shifts the stored wall-clock time.
    return QDateTime(dayNumberToDate(whole / kMsPerDay), msToTime(whole % kMsPerDay), QTimeZone::utc());
}

QVariant logical(unsigned char byte) {
    if (byte == 0x80 || byte == 0x81)
        return byte == 0x81;
    throw BadValue{
        QStringLiteral("valor lógico 0x%1 não é falso nem verdadeiro").arg(byte, 2, 16, QChar(u'0'))};
}

// 34 nibbles: a sign and scale byte, then 32 digits, the last `decimals` of
// them the fraction; a negative value has every digit inverted. The engine
// leaves junk nibbles past the digits a double can carry: the digits end at
// the first nibble that is no digit.
QString bcdText(const Field& field, QByteArrayView bytes) {
    const auto head = static_cast<unsigned char>(bytes[0]);
    // The low six bits of the head byte must equal the field's decimals, otherwise the digit
    // positions would be misread.
    if ((head & 0x3F) != field.decimals)
        throw BadValue{
            QStringLiteral("número BCD com %1 casas num campo de %2").arg(head & 0x3F).arg(field.decimals)};
    // A clear bit 7 means negative, and every digit nibble is then inverted back.
    const bool negative = !(head & 0x80);
    QString digits;
    for (int i = 0; i < 32; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[1 + i / 2]);
        int nibble = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (negative)
            nibble ^= 0x0F;
        // Reading stops at the first nibble above 9, so `digits` can be shorter than 32. Its
        // fraction is then shorter than `decimals`, or empty.
        if (nibble > 9)
            break;
        digits.append(QChar(u'0' + nibble));
    }
    const int integerDigits = 32 - field.decimals;
    QString integer = digits.left(integerDigits);
    // Leading zeros are trimmed but one digit is kept, so a zero integer part reads "0".
    while (integer.size() > 1 && integer.startsWith(u'0'))
        integer.remove(0, 1);
    if (integer.isEmpty())
        integer = QStringLiteral("0");
    const QString fraction = digits.mid(integerDigits);
    QString text = fraction.isEmpty() ? integer : integer + u'.' + fraction;
    const bool nonZero = std::any_of(digits.cbegin(), digits.cend(), [](QChar c) { return c != u'0'; });
    // A negative sign on all-zero digits is dropped, matching the writer, which stores -0 as
    // positive.
    return negative && nonZero ? u'-' + text : text;
}

QString alpha(QByteArrayView bytes, const TextDecoder& decoder) {
    const qsizetype end = bytes.indexOf('\0');
    // Text ends at the first NUL, which is where the writer's padding begins.
    return decoder.decode(end < 0 ? bytes : bytes.first(end));
}

}  // namespace

qint64 timestampMs(double ms) {
    // The valid range starts at 86400000 ms (midnight of day 1) and ends at 1e17; values in range
    // are rounded to the nearest millisecond.
    if (!std::isfinite(ms) || ms < kMsPerDay || ms > 1e17)
        throw BadValue{QStringLiteral("data e hora fora do calendário")};
    return static_cast<qint64>(std::llround(ms));
}

QDate dateOfDay(qint64 day) {
    return dayNumberToDate(day);
}

QVariant decodeValue(const Field& field, QByteArrayView bytes, const TextDecoder& decoder) {
    if (allZero(bytes))
        return {};
    switch (field.type) {
        case FieldType::Alpha:
            return alpha(bytes, decoder);
        case FieldType::Date:
            return dayNumberToDate(flippedInteger(bytes));
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
            // Short, long and autoincrement values all come back as int.
            return static_cast<int>(flippedInteger(bytes));
        case FieldType::Money:
        case FieldType::Number:
            return flippedDouble(bytes);
        case FieldType::Logical:
            return logical(static_cast<unsigned char>(bytes[0]));
        case FieldType::Time:
            return msToTime(flippedInteger(bytes));
        case FieldType::Timestamp:
            return timestamp(flippedDouble(bytes));
        case FieldType::Bcd:
            return bcdText(field, bytes);
        case FieldType::Bytes:
            return bytes.toByteArray();
        default:
            throw BadValue{QStringLiteral("campo de tipo blob lido como valor simples")};
    }
}

BlobPointer blobPointer(const Field& field, QByteArrayView bytes) {
    // The record holds field.size - 10 bytes of leader first; le32 reads the two values at the
    // start of the ten bytes that follow.
    const qsizetype leaderSize = field.size - 10;
    const char* descriptor = bytes.data() + leaderSize;
    return {le32(descriptor), le32(descriptor + 4), bytes.first(leaderSize)};
}

}  // namespace zelvar::store::paradox

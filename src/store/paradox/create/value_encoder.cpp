/*
 * Turns one value into the bytes its field keeps in the record. encodeValue returns zeros for
 * NULL; otherwise it converts the value with the conversions functions and lays it out by type.
 * Dates, times and integers share the sign-flipped big-endian integer form. Money, numbers and
 * timestamps share the flipped double form. BCD is built nibble by nibble from the checked decimal
 * text. Each size or range check throws rather than cutting the value.
 */
#include "store/paradox/create/value_encoder.h"

#include <QRegularExpression>
#include <cstring>

#include "store/paradox/create/value_conversions.h"

namespace zelvar::store::paradox::create {

namespace {

using store::paradox::FieldType;

// Day 1 of the format is 1 January of year 1 (proleptic Gregorian).
constexpr qint64 kJulianDayBeforeDayOne = 1721425;
constexpr qint64 kMsPerDay = 86400000;

// Integers big-endian with the sign bit flipped: the bytes sort as the
// numbers do, and all-zero (the type's minimum) stays NULL.
QByteArray flippedInteger(qint64 value, int size, const QString& where) {
    // The range is symmetric and leaves out the type's minimum, e.g. for 2 bytes it is
    // -32767..32767. -32768 would encode as all zeros, which reads back as NULL.
    const qint64 limit = (qint64(1) << (8 * size - 1)) - 1;
    if (value < -limit || value > limit)
        throw WriteError(QStringLiteral("%1: o número %2 não cabe num campo de %3 bytes (de %4 a %5)")
                             .arg(where)
                             .arg(value)
                             .arg(size)
                             .arg(-limit)
                             .arg(limit));
    // Adding 2 to the power (8*size-1) flips the sign bit within `size` bytes, e.g. 1 in 2 bytes
    // becomes 0x8001 and -1 becomes 0x7FFF. Bits above `size` bytes are not written.
    const quint64 raw = static_cast<quint64>(value) + (quint64(1) << (8 * size - 1));
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(raw >> (8 * (size - 1 - i)));
    return bytes;
}

// Doubles big-endian: positive ones with the sign bit set, negative ones with
// every bit inverted.
QByteArray flippedDouble(double value) {
    quint64 raw;
    std::memcpy(&raw, &value, sizeof raw);
    // Without this, -0.0 would take the negative branch and sort below +0.0.
    if (value == 0)
        raw = 0;  // -0.0 is stored as 0.0
    // For example, 1.0 (0x3FF0...) becomes 0xBFF0... and 0.0 becomes 0x8000..., so a stored zero
    // is never all-zero NULL.
    raw = (raw & 0x8000000000000000ULL) ? ~raw : raw | 0x8000000000000000ULL;
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(raw >> (8 * (7 - i)));
    return bytes;
}

QByteArray alpha(const QVariant& value, int size, const TextEncoder& text, const QString& where) {
    QByteArray bytes = text.encode(value.toString(), where);
    // The limit counts encoded bytes, which matches the character count only because every code
    // page allowed here uses one byte per character.
    if (bytes.size() > size)
        throw WriteError(QStringLiteral("%1: o texto '%2' tem %3 bytes, o campo %4")
                             .arg(where, value.toString())
                             .arg(bytes.size())
                             .arg(size));
    // Shorter texts are padded with NULs; the reader ends the text at the first NUL.
    bytes.resize(size, '\0');
    return bytes;
}

QByteArray rawBytes(const QVariant& value, int size, const QString& where) {
    if (value.typeId() != QMetaType::QByteArray)
        throw WriteError(QStringLiteral("%1: o valor não é uma sequência de bytes").arg(where));
    QByteArray bytes = value.toByteArray();
    if (bytes.size() > size)
        throw WriteError(
            QStringLiteral("%1: %2 bytes num campo de %3").arg(where).arg(bytes.size()).arg(size));
    bytes.resize(size, '\0');
    return bytes;
}

QByteArray timestamp(const QVariant& value, const QString& where) {
    const QDateTime stamp = conversions::timestamp(value, where);
    // The Julian day minus the constant gives the format's day number, e.g. 1 January of year 1 is
    // day 1. That day at midnight is 86400000 ms, the smallest value timestampMs accepts when
    // reading.
    const qint64 day = stamp.date().toJulianDay() - kJulianDayBeforeDayOne;
    return flippedDouble(static_cast<double>(day * kMsPerDay + stamp.time().msecsSinceStartOfDay()));
}

// 17 bytes: a sign and scale byte (bit 7 set for positive, bit 6 always), then
// 32 digit nibbles, the last `decimals` of them the fraction; a negative
// value has every digit inverted.
QByteArray bcd(const QVariant& value, int decimals, const QString& where) {
    const QString text = conversions::decimal(value, decimals, where);
    const bool negative = text.startsWith(u'-');
    const QString unsignedText = negative ? text.mid(1) : text;
    QString integer = unsignedText.section(u'.', 0, 0);
    QString fraction = unsignedText.section(u'.', 1);
    // Trailing zeros beyond the field's decimals are dropped, e.g. "1.500" with 2 decimals becomes
    // "1.50". Any other extra digit still fails the check below.
    while (fraction.size() > decimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    while (integer.startsWith(u'0'))
        integer.remove(0, 1);  // a field of 32 decimals has no digit for the integer part
    // With 2 decimals, up to 30 integer digits and 2 fraction digits fit; "-0.00" becomes empty
    // integer and "00" fraction, which passes.
    if (fraction.size() > decimals || integer.size() > 32 - decimals)
        throw WriteError(QStringLiteral("%1: o número %2 não cabe num campo BCD de %3 casas decimais")
                             .arg(where, text)
                             .arg(decimals));
    // The result always has 32 digits: the integer part right-aligned in its 32-decimals slots,
    // then the fraction padded on the right.
    const QString digits =
        integer.rightJustified(32 - decimals, u'0') + fraction.leftJustified(decimals, u'0');
    const bool zero = !digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    // A value of all zero digits is stored positive, so -0 and 0 produce the same bytes.
    const bool storedNegative = negative && !zero;
    QByteArray bytes(17, '\0');
    // For example, a positive value with 2 decimals gives a head byte of 0xC2, and a negative
    // value with 1 decimal gives 0x41.
    bytes[0] = static_cast<char>((storedNegative ? 0x00 : 0x80) | 0x40 | decimals);
    for (int i = 0; i < 32; ++i) {
        int nibble = digits.at(i).digitValue();
        if (storedNegative)
            nibble ^= 0x0F;
        // Even digit positions fill the high nibble, odd positions the low nibble. For -1.5 with 1
        // decimal, the 30 leading zeros become 0xF nibbles, then 0xE for the 1 and 0xA for the 5.
        bytes[1 + i / 2] = static_cast<char>(bytes[1 + i / 2] | (i % 2 == 0 ? nibble << 4 : nibble));
    }
    return bytes;
}

}  // namespace

QByteArray encodeValue(const FieldSpec& field, int size, const QVariant& value, const TextEncoder& text,
                       const QString& where) {
    // An invalid or null variant is NULL for every type, blob types included, and gives `size`
    // zero bytes.
    if (!value.isValid() || value.isNull())
        return QByteArray(size, '\0');
    switch (field.type) {
        case FieldType::Alpha:
            return alpha(value, size, text, where);
        case FieldType::Date: {
            const QDate date = conversions::date(value, where);
            return flippedInteger(date.toJulianDay() - kJulianDayBeforeDayOne, 4, where);
        }
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
            return flippedInteger(conversions::integer(value, where), size, where);
        case FieldType::Money:
        case FieldType::Number:
            return flippedDouble(conversions::number(value, where));
        case FieldType::Logical:
            // False is 0x80 and true is 0x81, so neither one is the zero byte of NULL.
            return QByteArray(1, static_cast<char>(conversions::logical(value, where) ? 0x81 : 0x80));
        case FieldType::Time:
            // A time is milliseconds since midnight in 4 bytes, e.g. 00:00:01 is 1000.
            return flippedInteger(conversions::time(value, where).msecsSinceStartOfDay(), 4, where);
        case FieldType::Timestamp:
            return timestamp(value, where);
        case FieldType::Bcd:
            return bcd(value, field.decimals, where);
        case FieldType::Bytes:
            return rawBytes(value, size, where);
        default:
            // Blob fields reach this default; their record bytes do not come from encodeValue.
            throw WriteError(QStringLiteral("%1: campo de blob escrito como valor simples").arg(where));
    }
}

}  // namespace zelvar::store::paradox::create

/*
 * Turns values in SQL's forms into the bytes a Paradox record keeps for each field type, and into
 * the content of blob fields. encodeValue sends each value to the encoder for its field's type.
 * Each encoder first coerces the value (asNumber reads numeric text as INTEGER or REAL;
 * wholeNumber demands a whole number), then checks that the field can hold it exactly. It then
 * lays the value out in a big-endian form that sorts as the values do: flippedIntegerBytes for
 * integers, dates and times, doubleBytes for reals and timestamps, digit nibbles for BCD, and
 * code-page bytes padded with zeros for text. Every refusal goes through refused, which names the
 * value as describeValue shows it and throws BadValue.
 */
#include "store/paradox/field_encoding.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelvar::store::paradox {

namespace {

// Subtracting this from a QDate's Julian day gives the stored day number: 1 January of year 1 has
// Julian day 1721426, so it becomes day 1.
constexpr qint64 kJulianDayBeforeDayOne = 1721425;  // day 1: 1 January of year 1
// 24 × 60 × 60 × 1000, the step between two day numbers in a timestamp.
constexpr qint64 kMsPerDay = 86400000;
// A BCD field always keeps 32 digits, integer and fraction together, so a field with d decimals
// has 32 − d digits left for the integer part.
constexpr int kBcdDigits = 32;

// The message starts with the value as describeValue shows it, followed by the reason, so every
// encoder's refusal names what was given.
BadValue refused(const SqlValue& value, const QString& why) {
    return BadValue{QStringLiteral("o valor %1 %2").arg(describeValue(value), why)};
}

// Positive values get the sign bit set and negative ones have every bit inverted, so the bytes
// sort as the numbers do: 1.0 (0x3FF0…) becomes 0xBFF0…, and −1.0 (0xBFF0…) becomes 0x400F…, which
// sorts below it. Zero becomes 0x80 followed by seven zero bytes, not the all-zero NULL.
QByteArray doubleBytes(double value) {
    // −0.0 compares equal to 0, and assigning 0 clears its sign bit; left as it was, it would be
    // inverted like a negative and stored below +0.
    if (value == 0)
        value = 0;  // -0.0 is stored as the zero it equals
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits & 0x8000000000000000ULL) ? ~bits : bits | 0x8000000000000000ULL;
    QByteArray bytes(8, '\0');
    // The most significant byte goes first, so comparing the bytes compares the numbers.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
    return bytes;
}

// A text that reads as a number, as a column of numbers takes it (a value
// bound as text); any other value as it is.
SqlValue asNumber(const SqlValue& value) {
    if (value.kind != SqlValue::Kind::Text)
        return value;
    const QByteArray text = value.bytes.trimmed();
    bool ok = false;
    if (const qint64 integer = text.toLongLong(&ok); ok)
        return {SqlValue::Kind::Integer, integer, 0, {}};
    // Text that reads as neither an integer nor a real, empty text included, is returned unchanged
    // as Text, and the caller refuses it.
    if (const double real = text.toDouble(&ok); ok && !text.isEmpty())
        return {SqlValue::Kind::Real, 0, real, {}};
    return value;
}

// A whole number from an INTEGER, or from a REAL without fraction.
qint64 wholeNumber(const SqlValue& given) {
    const SqlValue value = asNumber(given);
    if (value.kind == SqlValue::Kind::Integer)
        return value.integer;
    if (value.kind == SqlValue::Kind::Real) {
        // NaN, infinity and any fraction are refused, so 2.5 fails while 2.0 gives 2.
        if (!std::isfinite(value.real) || value.real != std::trunc(value.real))
            throw refused(value, QStringLiteral("não é um número inteiro"));
        // 9.2e18 is just below 2^63, so the cast cannot overflow: 1e19 is refused as out of range.
        if (std::fabs(value.real) < 9.2e18)
            return static_cast<qint64>(value.real);
        throw refused(value, QStringLiteral("está fora da faixa do campo"));
    }
    throw refused(value, QStringLiteral("não é um número inteiro"));
}

QByteArray integerField(const Field& field, const SqlValue& value) {
    const qint64 number = wholeNumber(value);
    // The type's least value has the bit pattern of NULL.
    const qint64 limit = (qint64(1) << (8 * field.size - 1)) - 1;
    // For a 2-byte Short, limit is 2^15 − 1 = 32767, so the range is −32767..32767; −32768 would
    // flip to 0x0000, the NULL pattern.
    if (number < -limit || number > limit)
        throw refused(value, QStringLiteral("está fora da faixa de -%1 a %1 do campo").arg(limit));
    return flippedIntegerBytes(number, field.size);
}

QByteArray realField(const SqlValue& given) {
    const SqlValue value = asNumber(given);
    double number = 0;
    if (value.kind == SqlValue::Kind::Real) {
        number = value.real;
    } else if (value.kind == SqlValue::Kind::Integer) {
        number = static_cast<double>(value.integer);
        // Integers beyond 2^53 may not survive the conversion: 9007199254740993 turns into
        // 9007199254740992 and is refused rather than silently changed. The comparison is made in
        // long double so the rounding shows.
        if (static_cast<long double>(number) != static_cast<long double>(value.integer))
            throw refused(value, QStringLiteral("não cabe exatamente num número de ponto flutuante"));
    } else {
        throw refused(value, QStringLiteral("não é um número"));
    }
    // Only a REAL can still be infinite or NaN here; neither has a finite stored form.
    if (!std::isfinite(number))
        throw refused(value, QStringLiteral("não é um número finito"));
    return doubleBytes(number);
}

QByteArray logicalField(const SqlValue& value) {
    const qint64 number = wholeNumber(value);
    if (number != 0 && number != 1)
        throw refused(value, QStringLiteral("não é um valor lógico (0 ou 1)"));
    // Both values keep the high bit set, so neither is all zero: 0 becomes 0x80 and 1 becomes
    // 0x81.
    return QByteArray(1, static_cast<char>(number == 1 ? 0x81 : 0x80));
}

// A date, a time or both, in the forms the SQL module gives them.
struct Moment {
    QDate date;
    // Milliseconds since midnight; it stays 0 when no time was given.
    qint64 msOfDay = 0;
    // Set whenever a time part was present, even 00:00:00, which is why dateField checks msOfDay
    // rather than this flag.
    bool hasTime = false;
};

Moment parseDateTime(const SqlValue& value) {
    // A date, optionally followed by a space or "T" and a time, with one to three fraction digits.
    // Any value that is not TEXT gets an empty match and is refused.
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,3}))?)?$)"));
    const QRegularExpressionMatch match = value.kind == SqlValue::Kind::Text
                                              ? form.match(QString::fromUtf8(value.bytes))
                                              : QRegularExpressionMatch();
    if (!match.hasMatch())
        throw refused(value, QStringLiteral("não é uma data (aaaa-mm-dd [hh:mm:ss])"));
    Moment moment;
    // QDate is invalid for impossible days such as month 13 or 30 February. Year 0000 passes the
    // pattern, but the check below refuses it because day numbers start at year 1.
    moment.date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!moment.date.isValid() || moment.date.year() < 1)
        throw refused(value, QStringLiteral("não é uma data do calendário"));
    if (match.hasCaptured(4)) {
        const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                         match.captured(7).leftJustified(3, u'0').toInt());
        if (!time.isValid())
            throw refused(value, QStringLiteral("não tem uma hora válida"));
        moment.msOfDay = time.msecsSinceStartOfDay();
        moment.hasTime = true;
    }
    return moment;
}

qint64 dayNumber(const QDate& date) {
    // 0001-01-02 has Julian day 1721427, which gives day 2.
    return date.toJulianDay() - kJulianDayBeforeDayOne;
}

QByteArray dateField(const SqlValue& value) {
    const Moment moment = parseDateTime(value);
    // "yyyy-mm-dd 00:00:00" passes, since its msOfDay is 0; any other time is refused rather than
    // dropped.
    if (moment.msOfDay != 0)
        throw refused(value, QStringLiteral("tem uma hora, que um campo de data não guarda"));
    // Day 1 is stored as 0x80000001.
    return flippedIntegerBytes(dayNumber(moment.date), 4);
}

QByteArray timeField(const SqlValue& value) {
    // The time alone, with the same optional fraction as parseDateTime.
    static const QRegularExpression form(QStringLiteral(R"(^(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,3}))?$)"));
    const QRegularExpressionMatch match = value.kind == SqlValue::Kind::Text
                                              ? form.match(QString::fromUtf8(value.bytes))
                                              : QRegularExpressionMatch();
    if (!match.hasMatch())
        throw refused(value, QStringLiteral("não é uma hora (hh:mm:ss)"));
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                     match.captured(4).leftJustified(3, u'0').toInt());
    // QTime refuses hour 24, minute 60 and the like.
    if (!time.isValid())
        throw refused(value, QStringLiteral("não é uma hora do dia"));
    // Midnight is 0 ms and is stored as 0x80000000, so it is never mistaken for NULL.
    return flippedIntegerBytes(time.msecsSinceStartOfDay(), 4);
}

QByteArray timestampField(const SqlValue& value) {
    const Moment moment = parseDateTime(value);
    // The day number times kMsPerDay plus the time: 0001-01-01 00:00:01 gives 1 × 86400000 + 1000
    // = 86401000.
    return doubleBytes(static_cast<double>(dayNumber(moment.date) * kMsPerDay + moment.msOfDay));
}

// The exact decimal digits of a BCD value: sign, integer and fraction.
struct Decimal {
    bool negative = false;
    QString integer;
    QString fraction;
};

Decimal decimalOf(const SqlValue& value) {
    // Kinds other than INTEGER, TEXT and finite REAL leave this empty, and the check below refuses
    // them.
    QString text;
    if (value.kind == SqlValue::Kind::Integer)
        text = QString::number(value.integer);
    else if (value.kind == SqlValue::Kind::Real && std::isfinite(value.real))
        text = QString::number(value.real, 'f', QLocale::FloatingPointShortest);
    else if (value.kind == SqlValue::Kind::Text)
        text = QString::fromUtf8(value.bytes).trimmed();
    // An optional sign, integer digits and an optional fraction; the check after it also refuses
    // "." or "-" alone, where both digit groups are empty.
    static const QRegularExpression form(QStringLiteral(R"(^([+-]?)(\d*)(?:\.(\d*))?$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (text.isEmpty() || !match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty()))
        throw refused(value, QStringLiteral("não é um número decimal"));
    Decimal decimal{match.captured(1) == u"-", match.captured(2), match.captured(3)};
    // Leading integer zeros and trailing fraction zeros carry no value, so "007.50" becomes
    // integer "7" and fraction "5" and fits fields that "007.50" would overflow.
    while (decimal.integer.startsWith(u'0'))
        decimal.integer.remove(0, 1);
    while (decimal.fraction.endsWith(u'0'))
        decimal.fraction.chop(1);
    return decimal;
}

// Sign and scale, then 32 digit nibbles; a negative value has its sign bit
// clear and every digit inverted.
QByteArray bcdField(const Field& field, const SqlValue& value) {
    const Decimal decimal = decimalOf(value);
    // Extra fraction digits are refused, not rounded: 1.234 does not fit a field with 2 decimals.
    if (decimal.fraction.size() > field.decimals)
        throw refused(value, QStringLiteral("tem mais de %1 casas decimais").arg(field.decimals));
    if (decimal.integer.size() > kBcdDigits - field.decimals)
        throw refused(value,
                      QStringLiteral("tem mais de %1 dígitos inteiros").arg(kBcdDigits - field.decimals));
    // Exactly 32 digit characters. With 2 decimals, "-1.23" becomes 29 zeros, then "1", then "23".
    const QString digits = decimal.integer.rightJustified(kBcdDigits - field.decimals, u'0') +
                           decimal.fraction.leftJustified(field.decimals, u'0');
    // "-0" or "-0.00" has no nonzero digit and is stored as a positive zero, so zero has a single
    // encoding.
    const bool negative = decimal.negative && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    QByteArray bytes(17, '\0');
    // The high bit marks a value that is not negative, 0x40 is always set, and the low bits hold
    // the field's decimals: "-1.23" with 2 decimals gives 0x42.
    bytes[0] = static_cast<char>((negative ? 0x00 : 0x80) | 0x40 | field.decimals);
    for (int i = 0; i < kBcdDigits; ++i) {
        int nibble = digits.at(i).unicode() - u'0';
        if (negative)
            nibble ^= 0x0F;
        // Even digits fill the high nibble and odd digits the low one. For "-1.23", the last two
        // bytes are 0xFE 0xDC (0, 1, 2, 3 inverted), and the leading zeros become 0xFF.
        bytes[1 + i / 2] = static_cast<char>(bytes[1 + i / 2] | (i % 2 == 0 ? nibble << 4 : nibble));
    }
    return bytes;
}

QByteArray textInCodePage(const SqlValue& value, const TextEncoder& encoder) {
    QString text;
    // INTEGER values are written as their decimal digits; REAL and BLOB values are refused.
    if (value.kind == SqlValue::Kind::Text)
        text = QString::fromUtf8(value.bytes);
    else if (value.kind == SqlValue::Kind::Integer)
        text = QString::number(value.integer);
    else
        throw refused(value, QStringLiteral("não é um texto"));
    // Zero bytes pad every Alpha field, so a NUL inside the text could not be told apart from the
    // padding.
    if (text.contains(QChar(u'\0')))
        throw refused(value, QStringLiteral("tem um caractere nulo"));
    QString missing;
    // encode returns nothing when some character has no byte in the code page, and reports that
    // character in missing.
    const std::optional<QByteArray> bytes = encoder.encode(text, &missing);
    if (!bytes)
        throw refused(value,
                      QStringLiteral("tem o caractere \"%1\", que a página de código %2 da tabela não tem")
                          .arg(missing)
                          .arg(encoder.codePage()));
    return *bytes;
}

QByteArray padded(const Field& field, const SqlValue& value, const QByteArray& bytes, const QString& unit) {
    if (bytes.size() > field.size)
        throw refused(
            value,
            QStringLiteral("tem %1 %2, mais que os %3 do campo").arg(bytes.size()).arg(unit).arg(field.size));
    // The result is always exactly field.size bytes: "abc" in a 10-byte field becomes 3 bytes
    // followed by 7 zero bytes.
    return bytes + QByteArray(field.size - bytes.size(), '\0');
}

QByteArray alphaField(const Field& field, const SqlValue& value, const TextEncoder& encoder) {
    const QByteArray bytes = textInCodePage(value, encoder);
    // Each character is a byte in the single-byte code pages: the field's
    // width in characters; an East Asian page may take two bytes for one.
    return padded(field, value, bytes, QStringLiteral("bytes na página de código da tabela"));
}

QByteArray bytesField(const Field& field, const SqlValue& value) {
    // TEXT is taken as its raw UTF-8 bytes.
    if (value.kind != SqlValue::Kind::Blob && value.kind != SqlValue::Kind::Text)
        throw refused(value, QStringLiteral("não é uma sequência de bytes"));
    return padded(field, value, value.bytes, QStringLiteral("bytes"));
}

}  // namespace

QByteArray flippedIntegerBytes(qint64 value, int size) {
    // Only the low size bytes are written. For size 2, 1 becomes 0x8001 and −1 (all ones) becomes
    // 0x7FFF, so negatives sort below positives.
    const quint64 raw = static_cast<quint64>(value) ^ (quint64(1) << (8 * size - 1));
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((raw >> (8 * (size - 1 - i))) & 0xFF);
    return bytes;
}

// Reals use the shortest exact form, text is quoted, and blobs are shown only by their length, so
// the message stays short.
QString describeValue(const SqlValue& value) {
    switch (value.kind) {
        case SqlValue::Kind::Null:
            return QStringLiteral("NULL");
        case SqlValue::Kind::Integer:
            return QString::number(value.integer);
        case SqlValue::Kind::Real:
            return QString::number(value.real, 'g', QLocale::FloatingPointShortest);
        case SqlValue::Kind::Text:
            return u'"' + QString::fromUtf8(value.bytes) + u'"';
        default:
            return QStringLiteral("(%1 bytes)").arg(value.bytes.size());
    }
}

QByteArray encodeValue(const Field& field, const SqlValue& value, const TextEncoder& encoder) {
    // NULL is handled before the type is looked at, so it gives all-zero bytes of the field's size
    // for every type, blob types included.
    if (value.kind == SqlValue::Kind::Null)
        return QByteArray(field.size, '\0');
    switch (field.type) {
        case FieldType::Alpha:
            return alphaField(field, value, encoder);
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
            return integerField(field, value);
        case FieldType::Money:
        case FieldType::Number:
            return realField(value);
        case FieldType::Logical:
            return logicalField(value);
        case FieldType::Date:
            return dateField(value);
        case FieldType::Time:
            return timeField(value);
        case FieldType::Timestamp:
            return timestampField(value);
        case FieldType::Bcd:
            return bcdField(field, value);
        case FieldType::Bytes:
            return bytesField(field, value);
        // Blob types reach this default. Their record bytes come from BlobWriter and their content
        // from blobContent.
        default:
            throw BadValue{QStringLiteral("campo de tipo blob escrito como valor simples")};
    }
}

QByteArray blobContent(const Field& field, const SqlValue& value, const TextEncoder& encoder) {
    switch (value.kind) {
        case SqlValue::Kind::Null:
            return {};
        // Only a memo re-encodes text into the table's code page; the other blob types keep the
        // text's UTF-8 bytes.
        case SqlValue::Kind::Text:
            if (field.type == FieldType::Memo)
                return textInCodePage(value, encoder);
            return value.bytes;
        case SqlValue::Kind::Blob:
            return value.bytes;
        default:
            // A memo takes an INTEGER as its digits, but textInCodePage refuses a REAL. For the
            // other blob types, anything that is not TEXT or BLOB is refused.
            if (field.type == FieldType::Memo)
                return textInCodePage(value, encoder);
            throw refused(value, QStringLiteral("não é um texto nem uma sequência de bytes"));
    }
}

}  // namespace zelvar::store::paradox

/*
 * Turns a field's decoded value into an SqlValue and orders such values as SQLite does. sqlValueOf
 * builds the values and declaredType names their columns. compareSql, appendSortKey and lookupKey
 * then read those values, each in its own way. Sort keys open with tag bytes 0 to 3, the same
 * ranks classOf gives. Because of this, comparing keys byte by byte gives the same order as
 * compareSql. lookupKey gives equal numbers one key, whether they are held as integer or real.
 */
#include "store/paradox/sql_value.h"

#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "store/dates.h"
#include "store/paradox/field_decoding.h"

namespace zelvar::store::paradox {

namespace {

SqlValue text(const QString& value) {
    // Text is kept as UTF-8 bytes, the form compareSql and the keys compare.
    return {SqlValue::Kind::Text, 0, 0, value.toUtf8()};
}

SqlValue integer(qint64 value) {
    return {SqlValue::Kind::Integer, value, 0, {}};
}

SqlValue real(double value) {
    return {SqlValue::Kind::Real, 0, value, {}};
}

// The stored time to the millisecond; the milliseconds only when there are
// some, as a SQLite back office keeps them.
QString timestampText(const QDateTime& value) {
    const QString whole = dates::storageText(value);
    const int ms = value.time().msec();
    // Milliseconds are zero-padded to three digits, so 5 ms gives ".005" and 250 ms gives ".250".
    return ms == 0 ? whole : whole + QStringLiteral(".%1").arg(ms, 3, 10, QLatin1Char('0'));
}

// A BCD's exact digits as a number: an integer when it has no decimals and
// fits, else the nearest double.
SqlValue decimal(const QString& digits) {
    bool whole = false;
    // toLongLong fails on "12.50" and on digits past the qint64 range, so those become the double
    // 12.5 or the nearest double; "123" becomes the integer 123.
    const qint64 value = digits.toLongLong(&whole);
    return whole ? integer(value) : real(digits.toDouble());
}

// Whole numbers below this are held exactly by a double.
constexpr qint64 kExactWholes = qint64(1) << 53;

// The range check comes before the cast back, since casting a double outside qint64 is undefined;
// 2^53+1 rounds to 2^53 as a double, so it gives false.
bool heldExactly(qint64 i) {
    const double d = static_cast<double>(i);
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<qint64>(d) == i;
}

// The key is the tag 'r' followed by the double's own bytes, so equal doubles share a key.
QByteArray realKey(double r) {
    QByteArray key(1 + sizeof r, 'r');
    const double normal = r == 0 ? 0.0 : r;  // -0.0 equals 0.0
    std::memcpy(key.data() + 1, &normal, sizeof normal);
    return key;
}

}  // namespace

Comparison comparisonOf(FieldType type) {
    switch (type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
        case FieldType::Logical:
        case FieldType::Money:
        case FieldType::Number:
        case FieldType::Bcd:
            return Comparison::Numeric;
        case FieldType::Blob:
        case FieldType::Ole:
        case FieldType::Graphic:
        case FieldType::Bytes:
            return Comparison::None;
        default:  // alpha, memos, dates and times
            return Comparison::Text;
    }
}

// Alpha columns carry their width, so size 20 gives VARCHAR(20); other types fall to TEXT or BLOB
// by comparisonOf, which keeps the two in step.
QString declaredType(const Field& field) {
    switch (field.type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
        case FieldType::Logical:
            return QStringLiteral("INTEGER");
        case FieldType::Money:
        case FieldType::Number:
            return QStringLiteral("REAL");
        case FieldType::Bcd:
            return QStringLiteral("NUMERIC");
        case FieldType::Alpha:
            return QStringLiteral("VARCHAR(%1)").arg(field.size);
        default:
            return comparisonOf(field.type) == Comparison::None ? QStringLiteral("BLOB")
                                                                : QStringLiteral("TEXT");
    }
}

SqlValue sqlValueOf(const Field& field, const QVariant& value) {
    // An invalid or null QVariant gives the Null kind, which SQL sees as NULL.
    if (!value.isValid() || value.isNull())
        return {};
    // BCD goes through its exact digit text before any check of the QVariant's type, so no digits
    // are lost on the way.
    if (field.type == FieldType::Bcd)
        return decimal(value.toString());
    switch (value.typeId()) {
        case QMetaType::Bool:
            return integer(value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::LongLong:
            return integer(value.toLongLong());
        case QMetaType::Double:
            return real(value.toDouble());
        case QMetaType::QDate:
            // A date is stored as that day's midnight timestamp.
            return text(dates::storageText(QDateTime(value.toDate(), QTime(0, 0))));
        case QMetaType::QDateTime:
            return text(timestampText(value.toDateTime()));
        case QMetaType::QTime:
            return text(value.toTime().toString(QStringLiteral("HH:mm:ss")));
        case QMetaType::QByteArray:
            return {SqlValue::Kind::Blob, 0, 0, value.toByteArray()};
        default:
            return text(value.toString());
    }
}

namespace {

// The ranks set the order NULL, numbers, texts, blobs; appendSortKey's tag bytes follow the same
// ranks.
int classOf(SqlValue::Kind kind) {
    switch (kind) {
        case SqlValue::Kind::Null:
            return 0;
        case SqlValue::Kind::Integer:
        case SqlValue::Kind::Real:
            return 1;
        case SqlValue::Kind::Text:
            return 2;
        default:
            return 3;
    }
}

template <typename T>
int threeWay(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int compareSql(const SqlValue& a, const SqlValue& b) {
    const int classA = classOf(a.kind);
    // The difference of the ranks already has the sign of the result.
    if (const int byClass = classA - classOf(b.kind); byClass != 0)
        return byClass;
    switch (classA) {
        case 0:
            return 0;
        case 1:
            if (a.kind == SqlValue::Kind::Integer && b.kind == SqlValue::Kind::Integer)
                return threeWay(a.integer, b.integer);
            // A long double holds every 64-bit integer exactly.
            return threeWay(a.kind == SqlValue::Kind::Integer ? static_cast<long double>(a.integer) : a.real,
                            b.kind == SqlValue::Kind::Integer ? static_cast<long double>(b.integer) : b.real);
        default: {
            // Bytes compare unsigned over the shared length, and then the shorter one comes first:
            // "ab" sorts before "abc".
            const int common = std::memcmp(a.bytes.constData(), b.bytes.constData(),
                                           static_cast<size_t>(std::min(a.bytes.size(), b.bytes.size())));
            return common != 0 ? common : threeWay(a.bytes.size(), b.bytes.size());
        }
    }
}

namespace {

// A double's bytes, big-endian, made to sort as the numbers do: the sign bit
// set on positive numbers, every bit inverted on negative ones.
void appendNumberKey(double number, QByteArray& keys) {
    if (number == 0)
        number = 0;  // -0.0 sorts with 0.0
    quint64 bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    // For example, 1.0 (0x3FF0…) becomes 0xBFF0…, while -1.0 (0xBFF0…) inverts to 0x400F…, so
    // negatives sort below positives. Among negatives, a larger magnitude sorts lower.
    bits = (bits & 0x8000000000000000ULL) ? ~bits : bits | 0x8000000000000000ULL;
    // Bytes are written from the most significant first, so comparing bytes gives the same order
    // as comparing the numbers.
    for (int shift = 56; shift >= 0; shift -= 8)
        keys.append(static_cast<char>((bits >> shift) & 0xFF));
}

// Bytes 0 and 1 escaped (0 as 1 1, 1 as 1 2), then a 0: a text sorts before
// every longer text it starts.
void appendBytesKey(const QByteArray& bytes, QByteArray& keys) {
    for (const char byte : bytes) {
        if (byte == 0 || byte == 1) {
            keys.append('\1');
            keys.append(static_cast<char>(byte + 1));
        } else {
            keys.append(byte);
        }
    }
    // After escaping, every content byte is at least 1, so the terminator 0 is the lowest. "a"
    // gives 'a' 0, and "a\0" gives 'a' 1 1 0, so the shorter text comes first.
    keys.append('\0');
}

}  // namespace

bool appendSortKey(const SqlValue& value, QByteArray& keys) {
    switch (value.kind) {
        case SqlValue::Kind::Null:
            keys.append('\0');
            return true;
        case SqlValue::Kind::Integer:
            // The check runs before anything is appended, so on false keys is left as it was.
            if (value.integer >= kExactWholes || value.integer <= -kExactWholes)
                return false;
            keys.append('\1');
            appendNumberKey(static_cast<double>(value.integer), keys);
            return true;
        case SqlValue::Kind::Real:
            keys.append('\1');
            appendNumberKey(value.real, keys);
            return true;
        case SqlValue::Kind::Text:
            keys.append('\2');
            appendBytesKey(value.bytes, keys);
            return true;
        default:
            keys.append('\3');
            appendBytesKey(value.bytes, keys);
            return true;
    }
}

QByteArray lookupKey(const SqlValue& value) {
    switch (value.kind) {
        case SqlValue::Kind::Integer: {
            const qint64 i = value.integer;
            // Past 2^53 an integer equals a double only when the double holds it exactly.
            if ((i >= kExactWholes || i <= -kExactWholes) && heldExactly(i))
                return realKey(static_cast<double>(i));
            // For example, 5 gives "i5", and so does 5.0. The integer 2^53+1 gives
            // "i9007199254740993", which no double equals. The integer 2^53 goes to realKey, just
            // as the double 2^53 does.
            return 'i' + QByteArray::number(i);
        }
        case SqlValue::Kind::Real: {
            const double r = value.real;
            // A whole number shares the key of the integer it equals.
            if (std::isfinite(r) && r == std::trunc(r) && std::fabs(r) < static_cast<double>(kExactWholes))
                return 'i' + QByteArray::number(static_cast<qint64>(r));
            return realKey(r);
        }
        case SqlValue::Kind::Text:
            // The 't' tag keeps texts apart from numbers whose keys have the same bytes.
            return 't' + value.bytes;
        default:
            // NULL and blobs get an empty key.
            return {};
    }
}

}  // namespace zelvar::store::paradox

/*
 * Turns a Paradox field's stored bytes straight into the SqlValue that SQL sees, writing into a
 * reused out value. Field types it does not handle, and some bad values, return false so the
 * caller decodes them another way.
 */
#include "store/paradox/sql_decoding.h"

#include <QDate>

#include "store/paradox/field_decoding.h"

namespace zelvar::store::paradox {

namespace {

void appendDigits(QByteArray& out, int value, int width) {
    char digits[12];
    // Digits fill from the right to a fixed width, so 7 with width 2 gives "07" and 2024 with
    // width 4 gives "2024".
    for (int i = width - 1; i >= 0; --i, value /= 10)
        digits[i] = static_cast<char>('0' + value % 10);
    out.append(digits, width);
}

// "yyyy-MM-dd"
void appendDate(QByteArray& out, const QDate& date) {
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    appendDigits(out, year, 4);
    out.append('-');
    appendDigits(out, month, 2);
    out.append('-');
    appendDigits(out, day, 2);
}

// "HH:mm:ss", and ".zzz" when asked for and not zero
void appendTime(QByteArray& out, qint64 ms, bool withMs) {
    // For example, ms 3723004 gives "01:02:03", followed by ".004" when withMs is set.
    appendDigits(out, static_cast<int>(ms / 3600000), 2);
    out.append(':');
    appendDigits(out, static_cast<int>(ms / 60000 % 60), 2);
    out.append(':');
    appendDigits(out, static_cast<int>(ms / 1000 % 60), 2);
    if (withMs && ms % 1000 != 0) {
        out.append('.');
        appendDigits(out, static_cast<int>(ms % 1000), 3);
    }
}

constexpr qint64 kMsPerDay = 86400000;

void setText(SqlValue& out) {
    out.kind = SqlValue::Kind::Text;
    // The bytes are emptied so the appended text does not follow what a reused out held before.
    out.bytes.resize(0);
}

}  // namespace

bool decodeSqlValue(const Field& field, QByteArrayView bytes, const TextDecoder& decoder, SqlValue& out) {
    switch (field.type) {
        case FieldType::Alpha:
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
        case FieldType::Logical:
        case FieldType::Money:
        case FieldType::Number:
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::Timestamp:
            break;
        // Any other type returns false before its bytes are looked at.
        default:
            return false;
    }
    // A field of only zero bytes is NULL for every type handled here.
    if (allZero(bytes)) {
        out.kind = SqlValue::Kind::Null;
        return true;
    }
    switch (field.type) {
        case FieldType::Alpha: {
            // Text ends at the first NUL byte, or at the field's end when there is none.
            const qsizetype end = bytes.indexOf('\0');
            setText(out);
            decoder.appendUtf8(end < 0 ? bytes : bytes.first(end), out.bytes);
            break;
        }
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
            out.kind = SqlValue::Kind::Integer;
            out.integer = flippedInteger(bytes);
            break;
        case FieldType::Logical: {
            const auto byte = static_cast<unsigned char>(bytes[0]);
            // Only these two bytes decode here, to 1 and 0.
            if (byte != 0x80 && byte != 0x81)
                return false;  // the reader names what is wrong
            out.kind = SqlValue::Kind::Integer;
            out.integer = byte == 0x81 ? 1 : 0;
            break;
        }
        case FieldType::Money:
        case FieldType::Number:
            out.kind = SqlValue::Kind::Real;
            out.real = flippedDouble(bytes);
            break;
        case FieldType::Date:
            setText(out);
            appendDate(out.bytes, dateOfDay(flippedInteger(bytes)));
            // A date reads as midnight of its day, in the same text form a timestamp uses.
            out.bytes.append(" 00:00:00");
            break;
        case FieldType::Time: {
            const qint64 ms = flippedInteger(bytes);
            // A time outside one day returns false and leaves out untouched.
            if (ms < 0 || ms >= kMsPerDay)
                return false;
            setText(out);
            appendTime(out.bytes, ms, false);
            break;
        }
        default: {  // timestamp
            const qint64 ms = timestampMs(flippedDouble(bytes));
            const QDate date = dateOfDay(ms / kMsPerDay);
            setText(out);
            appendDate(out.bytes, date);
            out.bytes.append(' ');
            // Milliseconds are shown only when they are not zero: a timestamp at exactly noon
            // gives "... 12:00:00".
            appendTime(out.bytes, ms % kMsPerDay, true);
            break;
        }
    }
    return true;
}

}  // namespace zelvar::store::paradox

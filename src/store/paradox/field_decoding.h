#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QVariant>
#include <cstdint>

#include "store/paradox/code_pages.h"
#include "store/paradox/field.h"

namespace zelvar::store::paradox {

// A value that cannot be what its field holds (a date out of the calendar, a
// logical neither true nor false): the reader names the file, record and field.
struct BadValue {
    QString what;
};

// All-zero bytes: a NULL of any type.
bool allZero(QByteArrayView bytes);
// Numbers are stored big-endian, integers with the sign bit flipped and
// doubles with the sign bit set when positive and every bit inverted when
// negative, so that the bytes sort as the numbers do.
qint64 flippedInteger(QByteArrayView bytes);
double flippedDouble(QByteArrayView bytes);
// The date of a day number (day 1: 1 January of year 1); the whole
// milliseconds of a stored timestamp (since the start of day 1). Throw
// BadValue for what no calendar holds.
QDate dateOfDay(qint64 day);
qint64 timestampMs(double ms);

// The value of a field that lives wholly in the record (every type but the
// blob types), from the field's bytes. All-zero bytes are NULL (an invalid
// QVariant); a stored zero is not. Alpha: QString (NULL when empty, which the
// format cannot tell apart); Date: QDate; Short, Long, AutoIncrement: int;
// Money, Number: double; Logical: bool; Time: QTime; Timestamp: QDateTime in
// UTC holding the stored wall-clock time; Bcd: QString with the exact decimal
// digits ("-1.23"); Bytes: QByteArray. Throws BadValue.
QVariant decodeValue(const Field& field, QByteArrayView bytes, const TextDecoder& decoder);

// The part of a blob field kept in the record.
struct BlobPointer {
    std::uint32_t offsetAndIndex = 0;  // where the blob is in the .MB file
    std::uint32_t length = 0;          // 0: NULL
    QByteArrayView leader;             // the first bytes of the blob
    bool inLeader() const { return length <= static_cast<std::uint32_t>(leader.size()); }
};

BlobPointer blobPointer(const Field& field, QByteArrayView bytes);

}  // namespace zelvar::store::paradox

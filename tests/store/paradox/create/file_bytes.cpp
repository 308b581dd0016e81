/*
 * Reads a file whole and decodes the integer layouts the tests check: little-endian 16- and 32-bit
 * words, and the index's big-endian shorts stored with their top bit flipped. shown() turns a
 * value into text tagged with its kind, so that a written value and the one read back compare by
 * kind and content whatever QVariant type each came in.
 */
#include "file_bytes.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

namespace zelvar::test {

using store::paradox::FieldType;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty array, so callers check its size before indexing
    // into it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int u16At(const QByteArray& bytes, qint64 offset) {
    // Each byte is cast to unsigned char first, so a byte above 0x7F does not sign-extend; bytes
    // 0x34 0x12 give 0x1234.
    return static_cast<unsigned char>(bytes.at(offset)) |
           (static_cast<unsigned char>(bytes.at(offset + 1)) << 8);
}

qint64 u32At(const QByteArray& bytes, qint64 offset) {
    // The high word is widened before the shift so results up to 0xFFFFFFFF fit; bytes E1 00 00 00
    // give 225.
    return u16At(bytes, offset) | (qint64(u16At(bytes, offset + 2)) << 16);
}

int flippedShortAt(const QByteArray& bytes, qint64 offset) {
    const int raw = (static_cast<unsigned char>(bytes.at(offset)) << 8) |
                    static_cast<unsigned char>(bytes.at(offset + 1));
    // Bytes 0x80 0x05 give 0x8005 - 0x8000 = 5, and 0x7F 0xFF give -1.
    return raw - 0x8000;
}

QString shown(FieldType type, const QVariant& value) {
    // An invalid or null value shows as "NULL" whatever its type, so NULL never equals a stored
    // zero such as "int 0".
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (type) {
        case FieldType::Alpha:
        case FieldType::Memo:
            return QStringLiteral("text ") + value.toString();
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
            return QStringLiteral("int %1").arg(value.toLongLong());
        case FieldType::Money:
        case FieldType::Number:
            // Seventeen significant digits tell any two doubles apart, so a value that changed
            // only in its last bit compares unequal.
            return QStringLiteral("double ") + QString::number(value.toDouble(), 'g', 17);
        case FieldType::Logical:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case FieldType::Date:
            return QStringLiteral("date ") + value.toDate().toString(Qt::ISODate);
        case FieldType::Time:
            return QStringLiteral("time ") + value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        case FieldType::Timestamp: {
            const QDateTime stamp = value.toDateTime();
            return QStringLiteral("stamp ") + stamp.date().toString(Qt::ISODate) + u' ' +
                   stamp.time().toString(QStringLiteral("HH:mm:ss.zzz"));
        }
        case FieldType::Bcd:
            return QStringLiteral("decimal ") + value.toString();
        default:
            // Every type not named above, such as Bytes or Blob, is compared as lowercase hex of
            // its raw bytes.
            return QStringLiteral("bytes ") + QString::fromLatin1(value.toByteArray().toHex());
    }
}

}  // namespace zelvar::test

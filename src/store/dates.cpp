/*
 * Converts column values from any engine into date-times cut to the whole second, and formats them
 * back as storage text or a button caption.
 */
#include "store/dates.h"

namespace zelvar::store::dates {

QDateTime zeroDate() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0)); }

QDate floorDate() { return QDate(1980, 1, 1); }

QDateTime toSecond(const QDateTime& value) {
    // An invalid value returns unchanged.
    if (!value.isValid())
        return value;
    const QTime t = value.time();
    // Rebuilding the time drops milliseconds: 14:07:09.250 becomes 14:07:09.
    return QDateTime(value.date(), QTime(t.hour(), t.minute(), t.second()));
}

QDateTime fromVariant(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
        case QMetaType::QDateTime:
            return toSecond(value.toDateTime());
        case QMetaType::QDate:
            return QDateTime(value.toDate(), QTime(0, 0, 0));
        default:
            break;
    }
    // Other types are read through their text; blank text counts as no value.
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    // Forms are tried in order and the first that parses wins; the form without seconds reads them
    // as :00.
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz",
                               "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm"}) {
        const QDateTime parsed = QDateTime::fromString(text, QString::fromLatin1(format));
        if (parsed.isValid())
            return toSecond(parsed);
    }
    // A bare date reads as midnight.
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (day.isValid())
        return QDateTime(day, QTime(0, 0, 0));
    return {};
}

QString storageText(const QDateTime& value) { return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString captionTime(const QDateTime& value) { return value.toString(QStringLiteral("dd/MM hh:mm")); }

}  // namespace zelvar::store::dates

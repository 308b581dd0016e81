#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace zelvar::store::dates {

// 30/12/1899 00:00:00: what an empty high-water mark reads as.
QDateTime zeroDate();
// 01/01/1980: the date used where nothing was ever synchronized.
QDate floorDate();

// The instant cut to the whole second; stamps are compared to the second.
QDateTime toSecond(const QDateTime& value);

// Reads a date-and-time column value as any engine returns it: a date-time,
// a date, or text in the forms "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss",
// "yyyy-MM-dd". Null, empty or unreadable values give an invalid QDateTime.
QDateTime fromVariant(const QVariant& value);

// The single text form of dates and times on engines that keep them as text.
QString storageText(const QDateTime& value);

// "dd/MM hh:mm", the form of a button caption after a completed step.
QString captionTime(const QDateTime& value);

}  // namespace zelvar::store::dates

#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

// What a value given for a field means as the field's kind of value; each
// throws WriteError naming `where` when the value is no such thing.
namespace zelvar::store::paradox::create::conversions {

qint64 integer(const QVariant& value, const QString& where);
double number(const QVariant& value, const QString& where);
bool logical(const QVariant& value, const QString& where);
QDate date(const QVariant& value, const QString& where);
QTime time(const QVariant& value, const QString& where);
// The wall-clock date and time the value holds, milliseconds kept.
QDateTime timestamp(const QVariant& value, const QString& where);
// A decimal text: an optional '-', digits, optionally '.' and more digits.
QString decimal(const QVariant& value, int decimals, const QString& where);

}  // namespace zelvar::store::paradox::create::conversions

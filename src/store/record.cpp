/*
 * Converts raw column values into text, double, integer or date-time, and looks up a row's column
 * by name. Dates go through the dates helpers, so a date reads as text in the same form it is
 * stored in. Blank text reads as zero, but other text that does not parse raises a Data error.
 */
#include "store/record.h"

#include "store/dates.h"
#include "store/error.h"

namespace zelvar::store {

QString asText(const QVariant& value) {
    if (value.isNull())
        return {};
    // A date or date-time becomes the storage text rather than Qt's default string form, so both
    // kinds read back in one format.
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
        return dates::storageText(asDateTime(value));
    return value.toString();
}

double asNumber(const QVariant& value) {
    if (value.isNull())
        return 0.0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Blank or whitespace-only text reads as 0; text that is neither blank nor numeric, such as
    // "abc", is a data error.
    if (!ok && !value.toString().trimmed().isEmpty())
        throw DbError(ErrorKind::Data, QStringLiteral("'%1' não é um número válido").arg(value.toString()));
    return ok ? number : 0.0;
}

qint64 asInteger(const QVariant& value) {
    if (value.isNull())
        return 0;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (ok)
        return number;
    // Text such as "3.7" fails the integer parse but passes as a double, and the cast truncates it
    // toward zero, giving 3.
    const double real = value.toDouble(&ok);
    if (ok)
        return static_cast<qint64>(real);
    if (value.toString().trimmed().isEmpty())
        return 0;
    throw DbError(ErrorKind::Data, QStringLiteral("'%1' não é um número inteiro válido").arg(value.toString()));
}

QDateTime asDateTime(const QVariant& value) { return dates::fromVariant(value); }

QVariant Record::value(const QString& column) const {
    // indexOf gives -1 for an absent name, and that is turned into an error rather than a null
    // value.
    const int index = record_.indexOf(column);
    if (index < 0)
        throw DbError(ErrorKind::Data, QStringLiteral("campo %1 não encontrado").arg(column));
    return record_.value(index);
}

}  // namespace zelvar::store

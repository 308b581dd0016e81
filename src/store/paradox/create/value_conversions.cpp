/*
 * Reads each kind of value from a few accepted forms: the matching Qt type, compatible numeric
 * types, and trimmed text in ISO form. Text is parsed only when the variant really holds a
 * QString, so a value of another type, such as a QByteArray, cannot get through by converting to
 * text. Every rejection goes through notA, which quotes the value and `where`.
 */
#include "store/paradox/create/value_conversions.h"

#include <QRegularExpression>
#include <cmath>

#include "store/paradox/create/table_writer.h"

namespace zelvar::store::paradox::create::conversions {

namespace {

// Returns the error rather than throwing it, so callers write `throw notA(...)` and the compiler
// sees that the path ends.
WriteError notA(const QString& kind, const QVariant& value, const QString& where) {
    return WriteError(QStringLiteral("%1: o valor '%2' não é %3").arg(where, value.toString(), kind));
}

// Bool is not listed, so integer() never takes true as 1. ULongLong is left to integer(), which
// must first check that it fits in qint64.
bool isInteger(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

bool isFloating(const QVariant& value) {
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// Any type other than QString gives an empty text, which every parse below rejects.
QString trimmedText(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
}

}  // namespace

qint64 integer(const QVariant& value, const QString& where) {
    if (isInteger(value))
        return value.toLongLong();
    // Only values up to INT64_MAX are taken, so toLongLong cannot wrap a large unsigned value into
    // a negative one.
    if (value.typeId() == QMetaType::ULongLong && value.toULongLong() <= quint64(INT64_MAX))
        return value.toLongLong();
    if (isFloating(value)) {
        const double number = value.toDouble();
        // A double is taken only if it is finite, whole and below 9e15 in magnitude, e.g. 42.0
        // gives 42. A value like 42.5 falls through to the text parse, which fails because
        // trimmedText is empty for a double.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9e15)
            return static_cast<qint64>(number);
    }
    bool ok = false;
    const qint64 parsed = trimmedText(value).toLongLong(&ok);
    if (ok)
        return parsed;
    throw notA(QStringLiteral("um número inteiro"), value, where);
}

double number(const QVariant& value, const QString& where) {
    bool ok = isInteger(value) || isFloating(value);
    // Numeric types are converted directly, and only a QString is parsed. NaN and infinity are
    // rejected either way.
    const double result = ok ? value.toDouble() : trimmedText(value).toDouble(&ok);
    if (!ok || !std::isfinite(result))
        throw notA(QStringLiteral("um número"), value, where);
    return result;
}

bool logical(const QVariant& value, const QString& where) {
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Only the integers 0 and 1 are taken as logical values; 2 or the text "true" throws.
    if (isInteger(value) && (value.toLongLong() == 0 || value.toLongLong() == 1))
        return value.toLongLong() == 1;
    throw notA(QStringLiteral("verdadeiro nem falso"), value, where);
}

QDate date(const QVariant& value, const QString& where) {
    QDate result;
    if (value.typeId() == QMetaType::QDate)
        result = value.toDate();
    else if (value.typeId() == QMetaType::QDateTime && value.toDateTime().time() == QTime(0, 0))
        result = value.toDateTime().date();
    else if (value.typeId() == QMetaType::QString) {
        const QString text = trimmedText(value);
        // ISO date text is accepted, optionally followed by " 00:00:00"; in that case only its
        // first ten characters are parsed.
        result =
            QDate::fromString(text.endsWith(QStringLiteral(" 00:00:00")) ? text.left(10) : text, Qt::ISODate);
    }
    // Years before 1 are rejected because the format counts days from 1 January of year 1.
    if (!result.isValid() || result.year() < 1)
        throw notA(QStringLiteral("uma data"), value, where);
    return result;
}

QTime time(const QVariant& value, const QString& where) {
    QTime result;
    if (value.typeId() == QMetaType::QTime)
        result = value.toTime();
    else if (value.typeId() == QMetaType::QString)
        result = QTime::fromString(trimmedText(value), Qt::ISODateWithMs);
    if (!result.isValid())
        throw notA(QStringLiteral("uma hora"), value, where);
    return result;
}

QDateTime timestamp(const QVariant& value, const QString& where) {
    QDateTime result;
    if (value.typeId() == QMetaType::QDateTime)
        result = value.toDateTime();
    else if (value.typeId() == QMetaType::QDate)
        result = QDateTime(value.toDate(), QTime(0, 0));
    else if (value.typeId() == QMetaType::QString)
        result = QDateTime::fromString(trimmedText(value).replace(u' ', u'T'), Qt::ISODateWithMs);
    if (!result.isValid() || result.date().year() < 1)
        throw notA(QStringLiteral("uma data e hora"), value, where);
    return result;
}

QString decimal(const QVariant& value, int decimals, const QString& where) {
    if (isInteger(value))
        return QString::number(value.toLongLong());
    if (isFloating(value)) {
        const double number = value.toDouble();
        // The double is printed with exactly `decimals` digits and read back. A mismatch means it
        // carried more precision, e.g. with 1 decimal, 1.25 prints as a one-decimal text whose
        // value is not 1.25 and throws, while 1.5 prints "1.5" and passes.
        const QString text = QString::number(number, 'f', decimals);
        if (!std::isfinite(number) || text.toDouble() != number)
            throw WriteError(QStringLiteral("%1: o número %2 tem mais de %3 casas decimais")
                                 .arg(where, QString::number(number, 'g', 17))
                                 .arg(decimals));
        return text;
    }
    // Only plain digits are accepted: a leading '+', spaces inside the text, or exponent forms
    // such as "1e3" are rejected.
    static const QRegularExpression form(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    const QString text = trimmedText(value);
    if (!form.match(text).hasMatch())
        throw notA(QStringLiteral("um número decimal"), value, where);
    return text;
}

}  // namespace zelvar::store::paradox::create::conversions

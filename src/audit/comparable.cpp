/*
 * Normalises column values so that copies read from two databases compare as equal strings, and
 * packs many such strings into one QString. ComparableColumn decides once, from the catalogue's
 * column info, whether values are text and how many decimals to round to. PackedValues stores each
 * string behind a two-unit length and splits them back out in order.
 */
#include "audit/comparable.h"

#include <QRegularExpression>
#include <cmath>

#include "store/record.h"

namespace zelvar::audit {

namespace {

// The decimals a DECIMAL or NUMERIC column declares; -1 when none.
int declaredDecimals(const store::ColumnInfo* column) {
    if (!column)
        return -1;
    // Only a declared scale counts: "DECIMAL(15, 2)" gives 2, while "NUMERIC(9)" and "INTEGER"
    // give -1. The match is anchored at the start and is case sensitive.
    static const QRegularExpression scaled(
        QStringLiteral("^(DECIMAL|NUMERIC)\\s*\\(\\s*\\d+\\s*,\\s*(\\d+)\\s*\\)"));
    const QRegularExpressionMatch match = scaled.match(column->type);
    return match.hasMatch() ? match.captured(2).toInt() : -1;
}

}  // namespace

ComparableColumn::ComparableColumn(const store::ColumnInfo* column)
    : declared_(column != nullptr), text_(column && column->text), decimals_(declaredDecimals(column)) {}

QString ComparableColumn::of(const QVariant& value) const {
    // Without a declaration the value's own type decides: a QString is text, and anything else is
    // a number.
    const bool text = declared_ ? text_ : value.typeId() == QMetaType::QString;
    if (text)
        return value.isNull() ? QString() : store::asText(value);
    if (value.isNull())
        return QStringLiteral("NULL");
    double number = store::asNumber(value);
    if (decimals_ >= 0) {
        // With 2 decimals, 10.004999 becomes round(1000.4999)/100 = 10.0. The 'g' format then
        // drops trailing zeros, giving "10".
        const double scale = std::pow(10.0, decimals_);
        number = std::round(number * scale) / scale;
    }
    return QString::number(number, 'g', 15);
}

void PackedValues::append(const QString& value) {
    const auto length = static_cast<quint32>(value.size());
    // The length is stored in two 16-bit units, high first, so a value longer than 65 535
    // characters still reads back whole.
    packed_.append(QChar(static_cast<char16_t>(length >> 16)));
    packed_.append(QChar(static_cast<char16_t>(length & 0xffff)));
    packed_.append(value);
}

QStringList PackedValues::values() const {
    QStringList values;
    // Relies on packed_ being built only by append: each length pair is followed by exactly that
    // many characters.
    for (qsizetype position = 0; position < packed_.size();) {
        const quint32 length =
            (quint32(packed_.at(position).unicode()) << 16) | packed_.at(position + 1).unicode();
        position += 2;
        values << packed_.mid(position, length);
        position += length;
    }
    return values;
}

}  // namespace zelvar::audit

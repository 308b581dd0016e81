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
    static const QRegularExpression scaled(
        QStringLiteral("^(DECIMAL|NUMERIC)\\s*\\(\\s*\\d+\\s*,\\s*(\\d+)\\s*\\)"));
    const QRegularExpressionMatch match = scaled.match(column->type);
    return match.hasMatch() ? match.captured(2).toInt() : -1;
}

}  // namespace

QString comparable(const QVariant& value, const store::ColumnInfo* column) {
    const bool text = column ? column->text : value.typeId() == QMetaType::QString;
    if (text)
        return value.isNull() ? QString() : store::asText(value);
    if (value.isNull())
        return QStringLiteral("NULL");
    double number = store::asNumber(value);
    if (const int decimals = declaredDecimals(column); decimals >= 0) {
        const double scale = std::pow(10.0, decimals);
        number = std::round(number * scale) / scale;
    }
    return QString::number(number, 'g', 15);
}

void PackedValues::append(const QString& value) {
    const auto length = static_cast<quint32>(value.size());
    packed_.append(QChar(static_cast<char16_t>(length >> 16)));
    packed_.append(QChar(static_cast<char16_t>(length & 0xffff)));
    packed_.append(value);
}

QString PackedValues::at(int index) const {
    qsizetype position = 0;
    for (;;) {
        const quint32 length =
            (quint32(packed_.at(position).unicode()) << 16) | packed_.at(position + 1).unicode();
        position += 2;
        if (index-- == 0)
            return packed_.mid(position, length);
        position += length;
    }
}

}  // namespace zelvar::audit

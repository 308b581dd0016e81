/*
 * Reduces texts to their digits and commas, and reads pre-sale numbers from them.
 */
#include "sync/sonumero.h"

namespace zelvar::sync {

QString soNumero(const QString& text) {
    QString result;
    for (const QChar c : text) {
        // Only ASCII digits pass, and other digit characters are dropped.
        if ((c >= u'0' && c <= u'9') || c == u',')
            result += c;
    }
    return result;
}

void TSonumero::setAnterior(const QString& value) {
    anterior_ = value;
    recompute();
}

std::optional<qint64> preSaleNumber(const QString& documento) {
    const QString digits = soNumero(documento);
    if (digits.contains(u','))
        return std::nullopt;
    bool ok = false;
    // The leading 0 makes an empty reduction read as 0, and a number past 64 bits fails
    // toLongLong.
    const qint64 number = QString(QStringLiteral("0") + digits).toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

}  // namespace zelvar::sync

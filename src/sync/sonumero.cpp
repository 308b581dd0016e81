#include "sync/sonumero.h"

namespace zelvar::sync {

QString soNumero(const QString& text) {
    QString result;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u',')
            result += c;
    }
    return result;
}

void TSonumero::setAnterior(const QString& value) {
    anterior_ = value;
    recompute();
}

}  // namespace zelvar::sync

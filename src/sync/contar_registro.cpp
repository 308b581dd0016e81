/*
 * Zero-pads integers to a width and keeps TContarRegistro's novo_ in step with its two inputs.
 */
#include "sync/contar_registro.h"

namespace zelvar::sync {

QString contarRegistro(std::int32_t value, std::int32_t width) {
    QString text = QString::number(value);
    // Pads only when the text is short, and the minus sign counts in the length.
    if (width > text.size())
        text.prepend(QString(width - text.size(), u'0'));
    return text;
}

void TContarRegistro::setAnterior(std::int32_t value) {
    anterior_ = value;
    novo_ = contarRegistro(anterior_, casasDecimais_);
}

void TContarRegistro::setCasasDecimais(std::int32_t width) {
    casasDecimais_ = width;
    novo_ = contarRegistro(anterior_, casasDecimais_);
}

}  // namespace zelvar::sync

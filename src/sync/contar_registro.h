#pragma once

#include <QString>
#include <cstdint>

namespace zelvar::sync {

// The integer in decimal, left-padded with "0" to width characters and never
// cut: (42, 6) gives "000042", (123, 2) gives "123", (-5, 4) gives "00-5".
QString contarRegistro(std::int32_t value, std::int32_t width);

// The zero-filling text component: writing Anterior or CasasDecimais
// recomputes Novo from both current values.
class TContarRegistro {
public:
    void setAnterior(std::int32_t value);
    std::int32_t anterior() const { return anterior_; }
    void setCasasDecimais(std::int32_t width);
    std::int32_t casasDecimais() const { return casasDecimais_; }
    // Writing Novo has no effect.
    void setNovo(const QString&) {}
    const QString& novo() const { return novo_; }

private:
    std::int32_t anterior_ = 0;
    std::int32_t casasDecimais_ = 0;
    QString novo_ = QStringLiteral("0");
};

}  // namespace zelvar::sync

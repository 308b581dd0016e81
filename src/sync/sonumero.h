#pragma once

#include <QString>
#include <optional>

namespace zelvar::sync {

// Keeps the digits and commas of a text, in order: "12.34/5-6" gives
// "123456", "1.2,5" gives "12,5". Used to reduce document numbers and codes.
QString soNumero(const QString& text);

// The pre-sale number of an order document, which numbers its pre-sale
// header: the digits of Documento read as an integer ("PV-43" gives 43,
// "0043" gives 43, no digit gives 0); nullopt when the reduction keeps a
// comma ("1,2") or the number does not fit in 64 bits.
std::optional<qint64> preSaleNumber(const QString& documento);

// The digits-only text component: writing Anterior recomputes Novo.
class TSonumero {
public:
    void setAnterior(const QString& value);
    const QString& anterior() const { return anterior_; }
    // Writing Novo stores the value and recomputes it at once, so a written
    // value never survives.
    void setNovo(const QString&) { recompute(); }
    const QString& novo() const { return novo_; }

private:
    void recompute() { novo_ = soNumero(anterior_); }

    QString anterior_;
    QString novo_;
};

}  // namespace zelvar::sync

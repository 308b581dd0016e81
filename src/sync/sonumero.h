#pragma once

#include <QString>

namespace zelvar::sync {

// Keeps the digits and commas of a text, in order: "12.34/5-6" gives
// "123456", "1.2,5" gives "12,5". Used to reduce document numbers and codes.
QString soNumero(const QString& text);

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

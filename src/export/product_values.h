#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "store/positional_statement.h"

namespace zelvar::exporting {

// Installation numbers (ECF.NF) that change what the products export writes.
inline constexpr std::int32_t kInstallationKeepsTablePrice = 203;   // promotions do not change the price
inline constexpr std::int32_t kInstallationWithoutTaxAmount = 521;  // IMPOSTO is never written

// The four ICMS rates of the company's state (Cad_ICMS.Aliquota1..4).
struct StateRates {
    std::array<double, 4> rates{};  // 0 where the state has no row

    // The rate that AliquotaICMS picks: 1 to 4 choose a rate, anything else 0.
    double rate(qint64 aliquotaIcms) const;
};

// The point of sale's units of measure (Unidade_Produto), looked up by text.
class UnitTable {
public:
    // The ID used when no unit matches.
    static constexpr qint64 kFallbackId = 2;

    // Adds one unit; call in ID order, so that the first matching row wins.
    void add(qint64 id, const QString& nome, const QString& descricao);
    // The ID of the first unit whose Nome or Descricao equals text exactly,
    // or kFallbackId.
    qint64 idFor(const QString& text) const;

private:
    QHash<QString, qint64> byText_;
};

// Everything the products export writes about one back-office product, derived
// once and used for both targets.
struct ProductValues {
    QString code;                // Produto
    QString description;         // Descricao as stored (inserts)
    QString cleanedDescription;  // Descricao without quotes (rewrites)
    QString barcode;             // CodigoBarras, or the code when it has none
    double salePrice = 0;
    double minimum = 0;
    double maximum = 0;
    QString ncm;  // CF
    double ipi = 0;
    double iss = 0;
    double pis = 0;
    double cofins = 0;
    double icmsRate = 0;
    QString cst;
    QString substitutionCode;  // "FF", "NN" or the rate as numeric text
    double taxAmount = 0;      // IMPOSTO
    qint64 unitId = UnitTable::kFallbackId;
    std::optional<qint64> scaleCode;  // CODIGO_BALANCA, absent when none
    QDateTime stamp;                  // the back office's Sincronizacao, with its fraction of a second
    qint64 stampOrder = 0;            // the stamp's whole seconds, for cheap comparisons
};

// What the derivations need besides the product row.
struct DerivationContext {
    std::int32_t installationNumber = 0;  // NFECF
    StateRates rates;
    const UnitTable* units = nullptr;
};

// The column positions of a product row, resolved once per query.
class ProductColumns {
public:
    // The columns of the statement's result. Throws store::DbError(Data)
    // naming a column it lacks.
    explicit ProductColumns(const store::PositionalStatement& rows);
    // The values of the statement's current row.
    ProductValues derive(const store::PositionalStatement& row, const DerivationContext& context) const;

private:
    QString substitutionCodeFor(const QString& st, qint64 aliquotaIcms, double rate) const;

    mutable QHash<qint64, QString> rateTexts_;  // by AliquotaICMS: the rate as numeric text
    int produto_, descricao_, codigoBarras_, unidade_, promocao_, precoTabela_, grosso_, minimo_, maximo_,
        cf_, ipi_, iss_, pis_, cofins_, transparencia_, aliquotaIcms_, st_, sincronizacao_;
};

// Descricao without its double quotes, single quotes and backslashes, and
// without its first backquote (later backquotes stay).
QString cleanDescription(const QString& description);

// The price the till sells at: Grosso for a product on promotion ("T"),
// except in installation 203, which keeps Preco_Tabela.
double salePrice(const QString& promocao, double precoTabela, double grosso, std::int32_t installationNumber);

// The fiscal printer's substitution code: "FF" for ST exactly "060" or
// "500"; otherwise "NN" for a rate of 0; otherwise the rate as numeric text.
QString substitutionCode(const QString& st, double icmsRate);

// The scale code of a product code of at most 6 characters: its digits read
// as an integer. None for a longer code, a code without digits, or one whose
// digits are broken by a comma ("1,2"): it could not be read as an integer.
std::optional<qint64> scaleCode(const QString& code);

// A back-office stamp as the engine gives it, fraction of a second included.
QDateTime stampOf(const QVariant& value);
// The stamp's whole seconds as one number that orders like the stamp, read
// without a time-zone conversion; 0 for no stamp.
qint64 stampOrderOf(const QDateTime& stamp);

// A number as statement text shows it: general form, 15 significant digits
// ("7", "12.5", "0.35").
QString numericText(double value);
// The number that numericText stands for, as a statement's text would send it.
double asStatementNumber(double value);

}  // namespace zelvar::exporting

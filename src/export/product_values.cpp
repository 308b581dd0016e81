/*
 * Derives every value the products export writes about one back-office product row. ProductColumns
 * finds the column positions once per statement, and derive reads the current row through them. A
 * DerivationContext supplies the rest: the installation number picks the sale price, the state
 * rates and AliquotaICMS give the ICMS rate and substitution code, and the unit table gives the
 * unit ID. The free functions each compute one value and can be called alone. ProductColumns keeps
 * each rate's text in a mutable hash across rows.
 */
#include "export/product_values.h"

#include <charconv>
#include <cmath>

#include "export/stamps.h"
#include "store/dates.h"
#include "store/error.h"
#include "store/record.h"
#include "store/text_width.h"
#include "sync/sonumero.h"

namespace zelvar::exporting {

namespace {

// A negative index means the result lacks the column. That becomes a data error naming the column,
// so a missing column fails when the columns are resolved rather than on some later row.
int columnIndex(const store::PositionalStatement& rows, const char* name) {
    const int index = rows.columnIndex(QLatin1String(name));
    if (index < 0) {
        throw store::DbError(
            store::ErrorKind::Data,
            QStringLiteral("campo %1 não encontrado em Cad_Produtos").arg(QLatin1String(name)));
    }
    return index;
}

}  // namespace

double StateRates::rate(qint64 aliquotaIcms) const {
    if (aliquotaIcms < 1 || aliquotaIcms > 4)
        return 0.0;
    // AliquotaICMS 1 to 4 maps to index 0 to 3; for example, 3 reads rates[2].
    return rates[static_cast<std::size_t>(aliquotaIcms - 1)];
}

void UnitTable::add(qint64 id, const QString& nome, const QString& descricao) {
    // A NULL column matches nothing, as NULL = text is never true.
    if (!nome.isNull() && !byText_.contains(nome))
        byText_.insert(nome, id);
    if (!descricao.isNull() && !byText_.contains(descricao))
        byText_.insert(descricao, id);
}

qint64 UnitTable::idFor(const QString& text) const {
    // A null QString compares equal to an empty one in Qt, so without this check a null unit would
    // match a unit stored with empty text.
    if (text.isNull())
        return kFallbackId;
    return byText_.value(text, kFallbackId);
}

QString cleanDescription(const QString& description) {
    QString cleaned;
    cleaned.reserve(description.size());
    bool backquoteRemoved = false;
    for (const QChar c : description) {
        if (c == u'"' || c == u'\'' || c == u'\\')
            continue;
        // Only the first backquote is dropped: "a`b`c" becomes "ab`c".
        if (c == u'`' && !backquoteRemoved) {
            backquoteRemoved = true;
            continue;
        }
        cleaned += c;
    }
    return cleaned;
}

double salePrice(const QString& promocao, double precoTabela, double grosso,
                 std::int32_t installationNumber) {
    // Worked example: promocao "T", Preco_Tabela 10, Grosso 8 gives 8 in installation 5 and 10 in
    // installation 203. Any other promocao text, including "t" or empty, keeps the table price.
    if (promocao == u"T" && installationNumber != kInstallationKeepsTablePrice)
        return grosso;
    return precoTabela;
}

QString substitutionCode(const QString& st, double icmsRate) {
    // ST is tested before the rate, so "060" with a rate of 0 still gives "FF".
    if (st == u"060" || st == u"500")
        return QStringLiteral("FF");
    if (icmsRate == 0.0)
        return QStringLiteral("NN");
    return numericText(icmsRate);
}

std::optional<qint64> scaleCode(const QString& code) {
    // The length is judged on the whole code before the reduction to digits, so a seven-character
    // code has no scale code even when it holds fewer digits.
    if (store::characterCount(code) > 6)
        return std::nullopt;
    const QString digits = sync::soNumero(code);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // An empty reduction, or one that keeps a comma, is no integer.
    if (!ok)
        return std::nullopt;
    return value;
}

QString numericText(double value) {
    // 'g' leaves a trailing exponent for very large or small values, as the
    // general form does; -0 is written 0.
    if (value == 0.0)
        return QStringLiteral("0");
    // Fifteen digits hide binary noise: 0.1 + 0.2 is written "0.3".
    return QString::number(value, 'g', 15);
}

// Without a text on the way: a recount or an export converts hundreds of
// thousands of numbers. The same 15 significant digits, correctly rounded,
// read back correctly rounded.
double asStatementNumber(double value) {
    // Zero and non-finite values take the text path, so they match what numericText writes
    // exactly.
    if (value == 0.0 || !std::isfinite(value))
        return numericText(value).toDouble();
    char digits[32];
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
    double number = 0;
    if (std::from_chars(digits, written.ptr, number).ec != std::errc())
        return numericText(value).toDouble();  // beyond the largest number, rounded up
    return number;
}

QDateTime stampOf(const QVariant& value) {
    return fullStampOf(value);
}

qint64 stampOrderOf(const QDateTime& stamp) {
    if (!stamp.isValid())
        return 0;
    // Julian day times seconds per day, plus whole seconds: a day later adds 86400. Milliseconds
    // are truncated, so 10:00:00.100 and 10:00:00.900 order alike.
    return stamp.date().toJulianDay() * 86400 + stamp.time().msecsSinceStartOfDay() / 1000;
}

// The rates are few: their text is made once per run.
QString ProductColumns::substitutionCodeFor(const QString& st, qint64 aliquotaIcms, double rate) const {
    // These cases never use the rate's text, so they skip the cache.
    if (st == u"060" || st == u"500" || rate == 0.0)
        return substitutionCode(st, rate);
    // The cache is keyed by AliquotaICMS, and each key's text is made on the first row that uses
    // it.
    auto found = rateTexts_.constFind(aliquotaIcms);
    if (found == rateTexts_.constEnd())
        found = rateTexts_.insert(aliquotaIcms, numericText(rate));
    return *found;
}

ProductColumns::ProductColumns(const store::PositionalStatement& row)
    : produto_(columnIndex(row, "Produto")),
      descricao_(columnIndex(row, "Descricao")),
      codigoBarras_(columnIndex(row, "CodigoBarras")),
      unidade_(columnIndex(row, "Unidade")),
      promocao_(columnIndex(row, "Promocao")),
      precoTabela_(columnIndex(row, "Preco_Tabela")),
      grosso_(columnIndex(row, "Grosso")),
      minimo_(columnIndex(row, "Minimo")),
      maximo_(columnIndex(row, "Maximo")),
      cf_(columnIndex(row, "CF")),
      ipi_(columnIndex(row, "IPI")),
      iss_(columnIndex(row, "ISS")),
      pis_(columnIndex(row, "PIS")),
      cofins_(columnIndex(row, "Cofins")),
      transparencia_(columnIndex(row, "Transparencia")),
      aliquotaIcms_(columnIndex(row, "AliquotaICMS")),
      st_(columnIndex(row, "ST")),
      sincronizacao_(columnIndex(row, "Sincronizacao")) {}

ProductValues ProductColumns::derive(const store::PositionalStatement& r,
                                     const DerivationContext& context) const {
    const auto text = [&r](int i) { return store::asText(r.value(i)); };
    const auto number = [&r](int i) { return store::asNumber(r.value(i)); };

    ProductValues v;
    v.code = text(produto_);
    v.description = text(descricao_);
    v.cleanedDescription = cleanDescription(v.description);
    const QString barcode = text(codigoBarras_);
    // An empty barcode falls back to the product code.
    v.barcode = barcode.isEmpty() ? v.code : barcode;
    v.salePrice =
        salePrice(text(promocao_), number(precoTabela_), number(grosso_), context.installationNumber);
    v.minimum = number(minimo_);
    v.maximum = number(maximo_);
    v.ncm = text(cf_);
    v.ipi = number(ipi_);
    v.iss = number(iss_);
    v.pis = number(pis_);
    v.cofins = number(cofins_);
    // A value outside 1 to 4 gives rate 0, and so "NN" unless ST is "060" or "500".
    const qint64 aliquota = store::asInteger(r.value(aliquotaIcms_));
    v.icmsRate = context.rates.rate(aliquota);
    const QString st = text(st_);
    v.cst = st.left(3);
    v.substitutionCode = substitutionCodeFor(st, aliquota, v.icmsRate);
    // Transparencia is a percentage of the sale price: price 20 with Transparencia 15 gives 3.
    v.taxAmount = v.salePrice * number(transparencia_) / 100.0;
    const QVariant unidade = r.value(unidade_);
    // A null column passes a null QString, which matches no unit. Without a unit table, the
    // fallback ID is used.
    v.unitId = context.units ? context.units->idFor(unidade.isNull() ? QString() : unidade.toString())
                             : UnitTable::kFallbackId;
    v.scaleCode = scaleCode(v.code);
    v.stamp = stampOf(r.value(sincronizacao_));
    // The order comes from the stamp already read, so the fraction of a second is dropped here.
    v.stampOrder = stampOrderOf(v.stamp);
    return v;
}

}  // namespace zelvar::exporting

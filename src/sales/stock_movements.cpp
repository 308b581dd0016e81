#include "sales/stock_movements.h"

#include "sync/contar_registro.h"

namespace zelvar::sales {

namespace {

QString without(QString text, const QString& characters) {
    for (QChar c : characters)
        text.remove(c);
    return text;
}

// The 32 columns of a stock movement; the constants are those every imported
// movement carries.
QList<BatchColumn> movementColumns() {
    const QList<std::pair<const char*, const char*>> columns{
        {"Descricao", ""},    {"Chave1", ""},
        {"Produto", ""},      {"Quantidade", ""},
        {"Preco", ""},        {"Custo", ""},
        {"Cliente", ""},      {"Responsavel", ""},
        {"ER", "'T'"},        {"Data", ""},
        {"Tipo", "'Saída'"},  {"Historico", ""},
        {"Faturado", "'1'"},  {"Documento", ""},
        {"PCadastro", ""},    {"Referencia", ""},
        {"IPI", "0"},         {"Cancelado", ""},
        {"ST", ""},           {"ICMS", ""},
        {"DAV", "NULL"},      {"CCF", ""},
        {"Placa", ""},        {"Unidade", "NULL"},
        {"DescontoItem", ""}, {"SERIALECF", ""},
        {"Desconto", ""},     {"Lote", ""},
        {"Vendedor", ""},     {"ComissVendedor", ""},
        {"Vendedor2", ""},    {"ComissVendedor2", ""},
    };
    QList<BatchColumn> result;
    for (const auto& [name, constant] : columns)
        result.append({QString::fromLatin1(name), QString::fromUtf8(constant)});
    return result;
}

// The movement's seller: the receipt's seller, else a Telefone short enough to
// be a seller code, else an empty text.
QString movementSeller(const Receipt& receipt, const ReceiptContext& context) {
    if (!context.seller.isEmpty())
        return context.seller;
    return receipt.Telefone.size() <= 3 ? filled(receipt.Telefone) : QStringLiteral("");
}

}  // namespace

// The share of the item's value is multiplied by the quantity and divided by
// it again; for a quantity of 0 that is 0 / 0, so the share is taken as it
// stands (what the formula reduces to for any other quantity).
double itemPrice(const Receipt& r, const SaleItem& item) {
    const double q = item.Quantidade;
    const double unit = item.Valor_Unitario;
    if (r.Valor_Final != 0) {
        if (r.TotalCalculado != 0 && r.DescontoAcrescimo != 0) {
            const double share = unit * (r.DescontoAcrescimo / r.TotalCalculado);
            return q == 0 ? unit + share : unit + ((q * share) / q);
        }
        return unit;
    }
    if (r.TotalCalculado != 0 && r.TotalFaturado != 0) {
        const double scaled = unit * (r.TotalFaturado / r.TotalCalculado);
        return q == 0 ? scaled : (q * scaled) / q;
    }
    return unit;
}

QString movementDescription(const QString& description) {
    return without(description, QStringLiteral("\"'`"));
}

QString movementReference(const QString& reference) {
    return without(reference, QStringLiteral("'\""));
}

StockMovementWriter::StockMovementWriter(store::Connection& backOffice, BackOfficeLookups& lookups)
    : lookups_(lookups), movements_(backOffice, QStringLiteral("Estoque"), movementColumns()) {}

void StockMovementWriter::write(const Receipt& r, const SaleItem& item, ReceiptContext& context) {
    const ProductData& product = lookups_.product(item.Codigo_Interno);
    const double price = itemPrice(r, item);
    if (product.Comissao > 0)
        context.commission = product.Comissao;
    const bool secondSeller = !context.secondSeller.isEmpty();
    movements_.add({
        filled(movementDescription(item.Descricao)),
        context.key,
        filled(item.Codigo_Interno),
        item.Quantidade * -1,
        price,
        product.Custo,
        filled(context.clientCode),
        filled(r.Login),
        r.Data_venda,
        r.Nome.isNull() ? QStringLiteral("") : r.Nome.toString(),
        r.numberText(),
        price,
        filled(movementReference(product.Referencia)),
        r.cancelled() ? QStringLiteral("T") : QStringLiteral("F"),
        filled(product.ST),
        product.ST == u"060" ? 0.0 : item.Taxa_ICMS,
        sync::contarRegistro(static_cast<std::int32_t>(r.CCF), 6),
        filled(r.Hora_Venda),
        item.Taxa_Desconto,
        filled(item.Serie_ECF),
        item.Taxa_Desconto,
        item.Lote.isEmpty() ? QVariant() : QVariant(item.Lote),
        movementSeller(r, context),
        context.commission,
        secondSeller ? context.secondSeller : QStringLiteral(""),
        secondSeller ? context.secondCommission : 0.0,
    });
}

}  // namespace zelvar::sales

#include "sales/receipt_context.h"

#include "store/text_width.h"

namespace zelvar::sales {

namespace {

constexpr int clientCodeWidth = 5;

// A receipt made from a pre-sale takes its sellers and commissions from the
// order behind it; an order that is not found gives no seller at all (the
// employee's Telefone is not one then) and commissions 0.
void applyOrder(const Receipt& receipt, BackOfficeLookups& lookups, ReceiptContext& context) {
    if (receipt.ID_ECF_Pre_Venda_Cabecalho <= 0)
        return;
    context.seller = QStringLiteral("");
    const std::optional<OrderData> order =
        lookups.order(receipt.ID_ECF_Pre_Venda_Cabecalho, receipt.PreVendaDorvak);
    if (!order)
        return;
    context.seller = order->Vendedor;
    context.secondSeller = order->Vendedor02;
    context.commission = order->ComissVendedor;
    context.secondCommission = order->ComissVendedor2;
    context.orderDocument = order->Documento;
    context.orderKey = order->Chave;
}

void applyCommissionFallBacks(const Receipt& receipt, BackOfficeLookups& lookups, ReceiptContext& context) {
    if (context.commission != 0)
        return;
    const std::optional<double> seller = lookups.sellerCommission(receipt.Telefone);
    if (seller && *seller != 0) {
        context.commission = *seller;
        return;
    }
    if (!receipt.items.isEmpty())
        context.commission = lookups.product(receipt.items.first().Codigo_Interno).Comissao;
}

QString clientCode(const Receipt& receipt, BackOfficeLookups& lookups) {
    if (!receipt.Nome.isNull() && receipt.RG.isNull())
        return lookups.clientByName(receipt.Nome.toString());
    return store::cutToWidth(receipt.RG.toString(), clientCodeWidth);
}

}  // namespace

ReceiptContext resolveContext(const Receipt& receipt, BackOfficeLookups& lookups) {
    ReceiptContext context;
    context.seller = receipt.Telefone;
    applyOrder(receipt, lookups, context);
    applyCommissionFallBacks(receipt, lookups, context);
    context.clientCode = clientCode(receipt, lookups);
    return context;
}

}  // namespace zelvar::sales

/*
 * Describes the orders and writes them. orderAt rebuilds an order from its index and its own dice,
 * picking a client, seller, times, discounts and up to four lines of priced mirrored products.
 * backOfficeOrders writes every order's header, lines and instalments, plus PDV rows for sold
 * pre-sales. counterPreSales writes the first preSaleOrders() orders as the counter's pre-sales,
 * using the same keys and the client IDs that Pessoa holds. orders() commits the back office
 * before opening the counter's transaction.
 */
#include <cmath>

#include "demo/fill.h"
#include "demo/row_writer.h"
#include "store/transaction.h"

namespace zelvar::demo::fill {

namespace {

// A product the counter and the point of sale hold, with a price.
int sellableProduct(const Plan& plan, Dice& dice) {
    // Starts at a random mirrored product and walks forward, wrapping to 0 after the last mirrored
    // one, until the sale price is above 0.
    int index = dice.between(0, plan.mirroredProducts() - 1);
    while (productAt(plan, index).salePrice() <= 0)
        index = (index + 1) % plan.mirroredProducts();
    return index;
}

int orderClient(const Plan& plan, int index) {
    // Pre-sale orders take mirrored clients in turn, so each one's client is in Pessoa with ID
    // client + 1. With 3 mirrored clients, orders 0, 1 and 2 get clients 0, 1 and 2.
    if (index < plan.preSaleOrders())
        return index % plan.mirroredClients();
    if (index == plan.preSaleOrders())
        return 6;  // a blocked client: the pre-sales export creates it all the same
    // Other orders spread over all clients: with 8 clients, order 4 gets (4 × 3 + 1) % 8 = 5.
    return (index * 3 + 1) % plan.scale.clients;
}

QList<OrderLine> orderLines(const Plan& plan, int index, Dice& dice) {
    QList<OrderLine> lines;
    QList<int> used;
    // One to four lines, but a repeated product is skipped, so an order can end up with fewer.
    const int count = dice.between(1, 4);
    for (int n = 0; n < count; ++n) {
        OrderLine line;
        line.product = sellableProduct(plan, dice);
        // The product is still rolled above, so the rolls after it don't change. The order right
        // after the pre-sales puts a product that isn't mirrored first: with 12 products, 10 are
        // mirrored and order 3 gets 10 + 3 % 2 = 11.
        if (n == 0 && index == plan.preSaleOrders())
            line.product = plan.mirroredProducts() + index % (plan.scale.products - plan.mirroredProducts());
        if (used.contains(line.product))
            continue;  // one line per product
        used << line.product;
        // n also counts skipped lines, so keys can have gaps. Order 2's lines take keys from 30,
        // 31, 32, 33.
        line.key = (index + 1) * 10 + n;
        // One to three units, stored negative.
        line.quantity = -dice.between(1, 3);
        line.price = productAt(plan, line.product).salePrice();
        // A product without a price, such as a non-mirrored one put first above, is sold at 19.9.
        if (line.price <= 0)
            line.price = 19.9;
        if (n % 3 == 0)
            line.lot = QStringLiteral("L2018-%1").arg(index + 1, 2, 10, QChar(u'0'));
        lines << line;
    }
    return lines;
}

// Columns follow the Pedidos writer below. Atendido is "T" or "F", while Cancelado is "T" or NULL.
QVariantList headerRow(const Plan& plan, int index) {
    const OrderSpec o = orderAt(plan, index);
    return {orderKey(index), orderDocument(index), clientCode(o.client), o.issued, o.seller, QStringLiteral("01"),
            o.valueDiscount, o.percentDiscount, QStringLiteral("T"), o.served ? QStringLiteral("T") : QStringLiteral("F"),
            o.cancelled ? QVariant(QStringLiteral("T")) : QVariant(), o.stamp};
}

void backOfficeOrders(store::Connection& db, const Plan& plan) {
    RowWriter headers(db, QStringLiteral("Pedidos"),
                      {QStringLiteral("Chave"), QStringLiteral("Documento"), QStringLiteral("Cliente"), QStringLiteral("Emissao"),
                       QStringLiteral("Vendedor"), QStringLiteral("TpRecebimento"), QStringLiteral("DescontoValor"),
                       QStringLiteral("DescontoPer"), QStringLiteral("ER"), QStringLiteral("Atendido"),
                       QStringLiteral("Cancelado"), QStringLiteral("Sincronizacao")});
    RowWriter lines(db, QStringLiteral("MovimentoPedidos"),
                    {QStringLiteral("Chave1"), QStringLiteral("Chave2"), QStringLiteral("Tipo"), QStringLiteral("ER"),
                     QStringLiteral("Produto"), QStringLiteral("Quantidade"), QStringLiteral("Preco"),
                     QStringLiteral("DescontoItem"), QStringLiteral("IPI"), QStringLiteral("ICMS"), QStringLiteral("Lote"),
                     QStringLiteral("Vendedor"), QStringLiteral("ComissVendedor"), QStringLiteral("ComissVendedor2"),
                     QStringLiteral("Sincronizacao")});
    RowWriter instalments(db, QStringLiteral("CARPedidos"),
                          {QStringLiteral("Chave"), QStringLiteral("Parcela"), QStringLiteral("Vencimento"), QStringLiteral("Valor")});
    RowWriter counterSales(db, QStringLiteral("PDV"),
                           {QStringLiteral("Chave1"), QStringLiteral("Chave2"), QStringLiteral("Data"), QStringLiteral("Produto"),
                            QStringLiteral("Quantidade")});
    const QDateTime today(plan.now.date(), QTime(0, 0));
    for (int k = 0; k < plan.scale.orders; ++k) {
        const OrderSpec o = orderAt(plan, k);
        headers.add(headerRow(plan, k));
        for (const OrderLine& line : o.lines) {
            const ProductSpec p = productAt(plan, line.product);
            // Every 5th order from 3 gives each line a DescontoItem of 10, and even orders pay a
            // seller commission of 3.0.
            lines.add({orderKey(k), line.key, QStringLiteral("Saída2"), QStringLiteral("T"), p.code, line.quantity, line.price,
                       k % 5 == 3 ? 10.0 : 0.0, p.ipi, p.icmsPercent(), line.lot, o.seller, k % 2 ? 0.0 : 3.0, 0.0, o.stamp});
            // Only sold pre-sales get PDV rows, dated today at midnight with the quantity made
            // positive.
            if (plan.preSaleSold(k))
                counterSales.add({orderKey(k), line.key, today, p.code, std::abs(line.quantity)});
        }
        // Even orders get one instalment and odd ones two, due 30 and 60 days after issue. Each is
        // the total split evenly and rounded to the cent, so 99.80 gives 49.90 twice.
        for (int n = 1; n <= 1 + k % 2; ++n)
            instalments.add({orderKey(k), n, o.issued.addDays(30 * n), cents(o.total() / (1 + k % 2))});
    }
    headers.flush();
    lines.flush();
    instalments.flush();
    counterSales.flush();
}

// Keeps digits and commas and drops everything else, blanks included, unlike the clients'
// clean-up: "123 .456.789-01" gives "12345678901".
QString digitsOnly(const QString& text) {
    QString digits;
    for (QChar c : text) {
        if (c.isDigit() || c == u',')
            digits += c;
    }
    return digits;
}

void counterPreSales(store::Connection& db, const Plan& plan) {
    RowWriter headers(db, QStringLiteral("Pre_Venda_Cabecalho"),
                      {QStringLiteral("ID"), QStringLiteral("ID_PESSOA"), QStringLiteral("ID_EMPRESA"), QStringLiteral("DATA_PV"),
                       QStringLiteral("HORA_PV"), QStringLiteral("SITUACAO"), QStringLiteral("VALOR"),
                       QStringLiteral("NOME_DESTINATARIO"), QStringLiteral("CPF_CNPJ_DESTINATARIO"), QStringLiteral("SUBTOTAL"),
                       QStringLiteral("PreVendaDorvak")});
    RowWriter details(db, QStringLiteral("Pre_Venda_Detalhe"),
                      {QStringLiteral("ID"), QStringLiteral("ID_PRE_VENDA_CABECALHO"), QStringLiteral("ID_PRODUTO"),
                       QStringLiteral("ITEM"), QStringLiteral("QUANTIDADE"), QStringLiteral("VALOR_UNITARIO"),
                       QStringLiteral("VALOR_TOTAL"), QStringLiteral("CANCELADO"), QStringLiteral("GTIN_PRODUTO"),
                       QStringLiteral("NOME_PRODUTO"), QStringLiteral("UNIDADE_PRODUTO"), QStringLiteral("ECF_ICMS_ST"),
                       QStringLiteral("PreVendaDorvak"), QStringLiteral("Lote")});
    for (int k = 0; k < plan.preSaleOrders(); ++k) {
        const OrderSpec o = orderAt(plan, k);
        const ClientSpec c = clientAt(plan, o.client);
        // The header ID is the order number, and VALOR and SUBTOTAL both hold the total. SITUACAO
        // is "F" for sold pre-sales and "P" for the pending one.
        headers.add({orderNumber(k), o.client + 1, 1, QDateTime(o.issued.date(), QTime(0, 0)),
                     o.issued.time().toString(QStringLiteral("hh:mm:ss")),
                     plan.preSaleSold(k) ? QStringLiteral("F") : QStringLiteral("P"), o.total(), c.name,
                     digitsOnly(c.taxNumber), o.total(), orderKey(k)});
        int item = 0;
        for (const OrderLine& line : o.lines) {
            const ProductSpec p = productAt(plan, line.product);
            const double quantity = std::abs(line.quantity);
            // The detail ID reuses the line key, and the product ID is the point of sale's, 10000
            // + index. ITEM counts from 1 over the lines written.
            details.add({line.key, orderNumber(k), p.pointOfSaleId(line.product), ++item, quantity, line.price,
                         cents(quantity * line.price), QStringLiteral("N"), p.gtin(), p.description, p.unit,
                         p.substitutionCode(), line.key, line.lot});
        }
    }
    headers.flush();
    details.flush();
}

}  // namespace

// Quantities −2 at 19.90 and −1 at 5.00 give 44.80.
double OrderSpec::total() const {
    double sum = 0;
    for (const OrderLine& line : lines)
        sum += std::abs(line.quantity) * line.price;
    return cents(sum);
}

OrderSpec orderAt(const Plan& plan, int index) {
    Dice dice = diceFor(plan, Kind::Order, index);
    OrderSpec o;
    o.client = orderClient(plan, index);
    o.seller = sellerCode(plan, index % plan.scale.sellers);
    // Issued 2 to 49 whole hours before now, cycling every 48 orders, less up to 3599 seconds; the
    // stamp follows 1 to 60 minutes later. These rolls come before orderLines uses the same dice,
    // so reordering them changes every order's lines.
    o.issued = plan.now.addSecs(-3600 * (2 + index % 48) - dice.between(0, 3599));
    o.stamp = o.issued.addSecs(dice.between(60, 3600));
    if (o.stamp > plan.now)
        o.stamp = plan.now.addSecs(-60);
    // Orders without a discount keep it null, which writes NULL.
    if (index % 3 == 1)
        o.valueDiscount = 10.0;
    if (index % 4 == 2)
        o.percentDiscount = 5.0;
    // Only the last order is served and only the one before it cancelled; preSaleOrders() keeps
    // both past the pre-sales.
    o.served = index == plan.scale.orders - 1;
    o.cancelled = index == plan.scale.orders - 2;
    o.lines = orderLines(plan, index, dice);
    return o;
}

void orders(const Target& target, const Plan& plan) {
    store::Transaction backOffice(target.backOffice);
    backOfficeOrders(target.backOffice, plan);
    backOffice.commit();
    store::Transaction counter(target.counter);
    counterPreSales(target.counter, plan);
    counter.commit();
}

}  // namespace zelvar::demo::fill

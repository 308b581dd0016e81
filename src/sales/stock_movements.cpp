/*
 * Turns each sale item into one row of Estoque. A table of column descriptors pairs each column
 * with either a function reading a Movement (receipt, item, context, product and price) or a
 * constant written into the statement. movementColumns() hands that list to the batch insert, and
 * write() evaluates the functions in the same order, so the values line up with the bound columns.
 * Rows stay in the BatchInsert until flush(). itemPrice() supplies the price, and the product
 * lookup supplies cost, reference, tax situation and commission.
 */
#include "sales/stock_movements.h"

#include "sync/contar_registro.h"

namespace zelvar::sales {

namespace {

// Removes every occurrence of each listed character, wherever it stands in the text.
QString without(QString text, const QString& characters) {
    for (QChar c : characters)
        text.remove(c);
    return text;
}

// The movement's seller: the receipt's seller, else a Telefone short enough to
// be a seller code, else an empty text.
QString movementSeller(const Receipt& receipt, const ReceiptContext& context) {
    if (!context.seller.isEmpty())
        return context.seller;
    // A Telefone of at most three characters, the empty one included, goes through filled(); a
    // longer one gives an empty text.
    return receipt.Telefone.size() <= 3 ? filled(receipt.Telefone) : QStringLiteral("");
}

// What one stock movement is made of.
struct Movement {
    // Held by reference: a Movement lives only inside write(), while the receipt, item, context
    // and product it refers to are alive.
    const Receipt& receipt;
    const SaleItem& item;
    const ReceiptContext& context;
    const ProductData& product;
    double price;  // itemPrice()

    bool secondSeller() const { return !context.secondSeller.isEmpty(); }
};

// One column of a stock movement: its value, or the constant every imported
// movement carries.
struct MovementColumn {
    const char* name;
    QVariant (*value)(const Movement&);
    // A null value function marks a constant column; a null constant marks a bound one, since
    // fromUtf8 of nullptr gives an empty text in movementColumns().
    const char* constant = nullptr;
};

// The 32 columns of a stock movement, in the statement's order.
const MovementColumn kMovementColumns[] = {
    {"Descricao",
     [](const Movement& m) -> QVariant { return filled(movementDescription(m.item.Descricao)); }},
    {"Chave1", [](const Movement& m) -> QVariant { return m.context.key; }},
    {"Produto", [](const Movement& m) -> QVariant { return filled(m.item.Codigo_Interno); }},
    {"Quantidade", [](const Movement& m) -> QVariant { return m.item.Quantidade * -1; }},
    {"Preco", [](const Movement& m) -> QVariant { return m.price; }},
    {"Custo", [](const Movement& m) -> QVariant { return m.product.Custo; }},
    {"Cliente", [](const Movement& m) -> QVariant { return filled(m.context.clientCode); }},
    {"Responsavel", [](const Movement& m) -> QVariant { return filled(m.receipt.Login); }},
    {"ER", nullptr, "'T'"},
    {"Data", [](const Movement& m) -> QVariant { return m.receipt.Data_venda; }},
    {"Tipo", nullptr, "'Saída'"},
    {"Historico",
     [](const Movement& m) -> QVariant {
         // A null name is written as an empty text rather than NULL.
         return m.receipt.Nome.isNull() ? QStringLiteral("") : m.receipt.Nome.toString();
     }},
    {"Faturado", nullptr, "'1'"},
    {"Documento", [](const Movement& m) -> QVariant { return m.receipt.numberText(); }},
    {"PCadastro", [](const Movement& m) -> QVariant { return m.price; }},
    {"Referencia",
     [](const Movement& m) -> QVariant { return filled(movementReference(m.product.Referencia)); }},
    {"IPI", nullptr, "0"},
    {"Cancelado",
     [](const Movement& m) -> QVariant {
         return m.receipt.cancelled() ? QStringLiteral("T") : QStringLiteral("F");
     }},
    {"ST", [](const Movement& m) -> QVariant { return filled(m.product.ST); }},
    {"ICMS", [](const Movement& m) -> QVariant { return m.product.ST == u"060" ? 0.0 : m.item.Taxa_ICMS; }},
    {"DAV", nullptr, "NULL"},
    {"CCF",
     [](const Movement& m) -> QVariant {
         return sync::contarRegistro(static_cast<std::int32_t>(m.receipt.CCF), 6);
     }},
    {"Placa", [](const Movement& m) -> QVariant { return filled(m.receipt.Hora_Venda); }},
    {"Unidade", nullptr, "NULL"},
    {"DescontoItem", [](const Movement& m) -> QVariant { return m.item.Taxa_Desconto; }},
    {"SERIALECF", [](const Movement& m) -> QVariant { return filled(m.item.Serie_ECF); }},
    {"Desconto", [](const Movement& m) -> QVariant { return m.item.Taxa_Desconto; }},
    {"Lote",
     [](const Movement& m) -> QVariant {
         // An empty lot is written as NULL.
         return m.item.Lote.isEmpty() ? QVariant() : QVariant(m.item.Lote);
     }},
    {"Vendedor", [](const Movement& m) -> QVariant { return movementSeller(m.receipt, m.context); }},
    {"ComissVendedor", [](const Movement& m) -> QVariant { return m.context.commission; }},
    {"Vendedor2",
     [](const Movement& m) -> QVariant {
         // Without a second seller both its columns get neutral values, empty text and 0.0,
         // whatever the context holds.
         return m.secondSeller() ? m.context.secondSeller : QStringLiteral("");
     }},
    {"ComissVendedor2",
     [](const Movement& m) -> QVariant { return m.secondSeller() ? m.context.secondCommission : 0.0; }},
};

QList<store::BatchColumn> movementColumns() {
    QList<store::BatchColumn> columns;
    for (const MovementColumn& column : kMovementColumns)
        columns.append({QString::fromLatin1(column.name), QString::fromUtf8(column.constant)});
    return columns;
}

}  // namespace

// The share of the item's value is multiplied by the quantity and divided by
// it again; for a quantity of 0 that is 0 / 0, so the share is taken as it
// stands (what the formula reduces to for any other quantity).
double itemPrice(const Receipt& r, const SaleItem& item) {
    const double q = item.Quantidade;
    const double unit = item.Valor_Unitario;
    // Example with a final value: unit 50, TotalCalculado 100 and DescontoAcrescimo -10 give a
    // share of 50 × -0.1 = -5 and a price of 45; when TotalCalculado or DescontoAcrescimo is 0 the
    // unit price comes back unchanged.
    if (r.Valor_Final != 0) {
        if (r.TotalCalculado != 0 && r.DescontoAcrescimo != 0) {
            const double share = unit * (r.DescontoAcrescimo / r.TotalCalculado);
            return q == 0 ? unit + share : unit + ((q * share) / q);
        }
        return unit;
    }
    // Without a final value: unit 50, TotalFaturado 80 and TotalCalculado 100 give 50 × 0.8 = 40.
    if (r.TotalCalculado != 0 && r.TotalFaturado != 0) {
        const double scaled = unit * (r.TotalFaturado / r.TotalCalculado);
        // For q other than 0, (q × scaled) / q equals scaled up to floating-point rounding.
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
    : lookups_(lookups),
      movements_(backOffice, QStringLiteral("Estoque"), movementColumns(),
                 store::BatchInsert::Sending::LoadedAtFlush) {}

void StockMovementWriter::write(const Receipt& r, const SaleItem& item, ReceiptContext& context) {
    const ProductData& product = lookups_.product(item.Codigo_Interno);
    const double price = itemPrice(r, item);
    // The Movement below is built after this update, so this item's ComissVendedor already carries
    // the product's commission.
    if (product.Comissao > 0)
        context.commission = product.Comissao;
    const Movement movement{r, item, context, product, price};
    QVariantList values;
    values.reserve(std::size(kMovementColumns));
    for (const MovementColumn& column : kMovementColumns) {
        // Constant columns are skipped, so values holds exactly one entry per bound column.
        if (column.value)
            values << column.value(movement);
    }
    movements_.add(std::move(values));
}

}  // namespace zelvar::sales

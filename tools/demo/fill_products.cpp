/*
 * Fills the product tables of the three databases and the back office's stock movements. Each row
 * is built from the plan and an index alone, through productAt or diceFor, rather than kept in
 * memory, and writeInChunks hands the rows to a RowWriter bound to one table and one column list.
 * A row builder must return its values in exactly the order of its column list, because values are
 * matched to columns by position. The back office gets every product in the plan. The point of
 * sale and counter get only the first mirrored products, and the point of sale's rows carry two
 * extra columns.
 */
#include "demo/fill.h"
#include "demo/row_writer.h"

namespace zelvar::demo::fill {

namespace {

// One value per backOfficeColumns entry (23 each), matched by position: promotionalPrice lands in
// Grosso and ncm in CF. The three flags become "T" or "F" text, and the stamp goes through
// nullable.
QVariantList backOfficeRow(const ProductSpec& p) {
    return {p.code, p.description, p.reference, p.barcode, p.unit, p.promotion ? QStringLiteral("T") : QStringLiteral("F"),
            p.price, p.promotionalPrice, p.cost, p.minimum, p.maximum, p.ncm, p.ipi, p.iss, p.pis, p.cofins,
            p.transparency, p.icmsRate, p.st, p.commission, p.onPriceTable ? QStringLiteral("T") : QStringLiteral("F"),
            p.inactive ? QStringLiteral("T") : QStringLiteral("F"), nullable(p.stamp)};
}

// Column names of the back office product table. Adding, removing or moving one needs the same
// change in backOfficeRow.
const QStringList backOfficeColumns{
    QStringLiteral("Produto"), QStringLiteral("Descricao"), QStringLiteral("Referencia"), QStringLiteral("CodigoBarras"),
    QStringLiteral("Unidade"), QStringLiteral("Promocao"), QStringLiteral("Preco_Tabela"), QStringLiteral("Grosso"),
    QStringLiteral("Custo"), QStringLiteral("Minimo"), QStringLiteral("Maximo"), QStringLiteral("CF"), QStringLiteral("IPI"),
    QStringLiteral("ISS"), QStringLiteral("PIS"), QStringLiteral("Cofins"), QStringLiteral("Transparencia"),
    QStringLiteral("AliquotaICMS"), QStringLiteral("ST"), QStringLiteral("Comissao"), QStringLiteral("Tabela"),
    QStringLiteral("Inativo"), QStringLiteral("Sincronizacao")};

// The columns both front databases share, as the products export writes them.
const QStringList frontColumns{
    QStringLiteral("ID"), QStringLiteral("ID_UNIDADE_PRODUTO"), QStringLiteral("GTIN"), QStringLiteral("CODIGO_INTERNO"),
    QStringLiteral("NOME"), QStringLiteral("DESCRICAO"), QStringLiteral("DESCRICAO_PDV"), QStringLiteral("VALOR_VENDA"),
    QStringLiteral("QTD_ESTOQUE"), QStringLiteral("ESTOQUE_MIN"), QStringLiteral("ESTOQUE_MAX"), QStringLiteral("IAT"),
    QStringLiteral("IPPT"), QStringLiteral("NCM"), QStringLiteral("TIPO_ITEM_SPED"), QStringLiteral("DATA_ESTOQUE"),
    QStringLiteral("TAXA_IPI"), QStringLiteral("TAXA_ISSQN"), QStringLiteral("TAXA_PIS"), QStringLiteral("TAXA_COFINS"),
    QStringLiteral("TAXA_ICMS"), QStringLiteral("CST"), QStringLiteral("ECF_ICMS_ST"), QStringLiteral("PAF_P_ST")};

// The copy a previous products export left: as the back office had it then.
QVariantList frontRow(const Plan& plan, int index) {
    const ProductSpec p = productAt(plan, index);
    // Every sixth product, counting from index 0, gets a null stock quantity. The others get index
    // % 40, so index 47 gets 7 and index 40 gets 0.
    const QVariant quantity = index % 6 == 0 ? QVariant() : QVariant(double(index % 40));
    // The description fills NOME and DESCRICAO whole, and DESCRICAO_PDV cut to 30 characters. CST
    // takes the first three characters of st, and DATA_ESTOQUE is midnight 30 days before
    // plan.now's date.
    return {p.pointOfSaleId(index), p.unitId(), p.gtin(), p.code, p.description, p.description,
            p.description.left(30), p.salePrice(), quantity, p.minimum, p.maximum, QStringLiteral("T"),
            QStringLiteral("T"), p.ncm, QStringLiteral("04"), QDateTime(plan.now.date().addDays(-30), QTime(0, 0)),
            p.ipi, p.iss, p.pis, p.cofins, p.icmsPercent(), p.st.left(3), p.substitutionCode(), QStringLiteral("F")};
}

}  // namespace

// The back office table takes plan.scale.products rows. The two front tables take only indices
// below plan.mirroredProducts(), built by the same frontRow, so their shared columns match.
void products(const Target& target, const Plan& plan) {
    RowWriter backOffice(target.backOffice, QStringLiteral("Cad_Produtos"), backOfficeColumns);
    writeInChunks(target.backOffice, backOffice, plan.scale.products,
                  [&](int i) { return backOfficeRow(productAt(plan, i)); });

    // Loaded into the point of sale before the program first ran: without the
    // program's stamp, so the first products run copies every product and
    // rewrites these.
    const QVariant copied;
    // The point of sale table appends IMPOSTO and a sync stamp column to the shared columns. The
    // stamp is always the null QVariant copied.
    RowWriter pointOfSale(target.pointOfSale, QStringLiteral("Produto"),
                          frontColumns + QStringList{QStringLiteral("IMPOSTO"), QStringLiteral("SincronizacaoDorvak")});
    writeInChunks(target.pointOfSale, pointOfSale, plan.mirroredProducts(), [&](int i) {
        const ProductSpec p = productAt(plan, i);
        // IMPOSTO is the sale price times transparency read as a percentage, passed through cents.
        // A sale price of 20 with transparency 15 gives cents(3.0).
        return frontRow(plan, i) + QVariantList{cents(p.salePrice() * p.transparency / 100.0), copied};
    });

    // The counter gets the same frontRow values without the two extra columns.
    RowWriter counter(target.counter, QStringLiteral("Produto"), frontColumns);
    writeInChunks(target.counter, counter, plan.mirroredProducts(), [&](int i) { return frontRow(plan, i); });
}

}  // namespace zelvar::demo::fill

namespace zelvar::demo::fill {

namespace {

// Mostly purchases; every fifth an outgoing movement; a few cancelled.
QVariantList stockRow(const Plan& plan, int j) {
    // The dice is keyed by Kind::Stock and the movement index, so each movement is drawn
    // independently of the others.
    Dice dice = diceFor(plan, Kind::Stock, j);
    // A movement may name any product in the plan, not only the mirrored ones.
    const int index = dice.between(0, plan.scale.products - 1);
    const ProductSpec p = productAt(plan, index);
    const bool out = j % 5 == 0;
    // Outgoing movements (j = 0, 5, 10, …) take a negated draw from between(1, 5), and incoming
    // ones take a draw from between(1, 50).
    const double quantity = out ? -dice.between(1, 5) : dice.between(1, 50);
    const QDateTime when(plan.now.date().addDays(-dice.between(0, 90)), QTime(0, 0));
    // Chave1 is j / 3 + 1 zero-padded to six digits, so three consecutive movements share a key: j
    // 0 to 2 give 000001, and j 3 to 5 give 000002. Documento groups the same way, starting at
    // 70000. Outgoing rows are priced at the sale price and incoming ones at cost. Cancelado is T
    // for j = 7, 27, 47, ….
    return {QStringLiteral("%1").arg(j / 3 + 1, 6, 10, QChar(u'0')), p.code, p.description, p.reference, quantity,
            out ? p.salePrice() : p.cost, p.price, p.cost, QStringLiteral("Administrador"),
            out ? QStringLiteral("T") : QStringLiteral("E"), when,
            out ? QStringLiteral("Saída") : QStringLiteral("Entrada"),
            out ? QStringLiteral("Venda balcão") : QStringLiteral("Compra fornecedor D'Ávila"), QStringLiteral("1"),
            QString::number(70000 + j / 3), j % 20 == 7 ? QStringLiteral("T") : QStringLiteral("F"), p.st};
}

}  // namespace

void stock(const Target& target, const Plan& plan) {
    RowWriter writer(target.backOffice, QStringLiteral("Estoque"),
                     {QStringLiteral("Chave1"), QStringLiteral("Produto"), QStringLiteral("Descricao"),
                      QStringLiteral("Referencia"), QStringLiteral("Quantidade"), QStringLiteral("Preco"),
                      QStringLiteral("PCadastro"), QStringLiteral("Custo"), QStringLiteral("Responsavel"),
                      QStringLiteral("ER"), QStringLiteral("Data"), QStringLiteral("Tipo"), QStringLiteral("Historico"),
                      QStringLiteral("Faturado"), QStringLiteral("Documento"), QStringLiteral("Cancelado"),
                      QStringLiteral("ST")});
    // One row per index below plan.scale.stockMovements, with stockRow's value order matching the
    // column list above.
    writeInChunks(target.backOffice, writer, plan.scale.stockMovements, [&](int j) { return stockRow(plan, j); });
}

}  // namespace zelvar::demo::fill

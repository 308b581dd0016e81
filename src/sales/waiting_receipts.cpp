/*
 * Reads from the point of sale the receipts not yet synchronised. The main selection returns one
 * row per item that is not cancelled and has a unit price above 0, joined with its header,
 * product, client, operator, employee and pre-sale data, sorted by COO, header ID and item ID.
 * readWaitingReceipts() folds consecutive rows with the same header ID into one Receipt with its
 * items, after selectionColumns() has resolved the column positions once per run. waitingHeaders()
 * reuses the same joins and conditions to list header IDs and COOs, of cancelled receipts or of
 * all in order.
 */
#include "sales/waiting_receipts.h"

#include <QStringList>

#include "store/error.h"
#include "store/positional_statement.h"
#include "store/query.h"

namespace zelvar::sales {

namespace {

// The items' sum of quantity times unit price, as the selection computes it.
const char* const itemsTotal =
    "(SELECT SUM(Quantidade * Valor_Unitario) FROM ECF_Venda_Detalhe VD1 WHERE VD1.Cancelado = 'N' "
    "AND VD1.ID_ecf_venda_cabecalho = ECF_venda_cabecalho.ID)";

// The selection's columns by position, found once per run: finding each
// value by its name would compare names for every value of 30,000 rows.
struct SelectionColumns {
    // Each field is a column position within the selection, not a value.
    int Lote, Codigo_Interno, Descricao, Serie_ECF, Quantidade, Valor_Unitario, Taxa_ICMS, Taxa_Desconto;
    int ID, Login, RG, Nome, Cupom_Cancelado, Data_venda, Hora_Venda, Valor_Final, ID_ECF_Pre_Venda_Cabecalho,
        PreVendaDorvak, COO, CCF, Telefone, DescontoAcrescimo, TotalCalculado, TotalFaturado;
};

// Throws store::DbError(Data) for a column the selection lacks.
SelectionColumns selectionColumns(const store::PositionalStatement& selection) {
    // requiredColumn() throws when the name is absent, so a missing column stops the read before
    // any row is converted.
    const auto at = [&selection](const char* name) { return selection.requiredColumn(QLatin1String(name)); };
    return {at("Lote"),
            at("Codigo_Interno"),
            at("Descricao"),
            at("Serie_ECF"),
            at("Quantidade"),
            at("Valor_Unitario"),
            at("Taxa_ICMS"),
            at("Taxa_Desconto"),
            at("ID"),
            at("Login"),
            at("RG"),
            at("Nome"),
            at("Cupom_Cancelado"),
            at("Data_venda"),
            at("Hora_Venda"),
            at("Valor_Final"),
            at("ID_ECF_Pre_Venda_Cabecalho"),
            at("PreVendaDorvak"),
            at("COO"),
            at("CCF"),
            at("Telefone"),
            at("DescontoAcrescimo"),
            at("TotalCalculado"),
            at("TotalFaturado")};
}

SaleItem itemOf(const store::PositionalStatement& row, const SelectionColumns& c) {
    SaleItem item;
    item.Lote = store::asText(row.value(c.Lote));
    item.Codigo_Interno = store::asText(row.value(c.Codigo_Interno));
    item.Descricao = store::asText(row.value(c.Descricao));
    item.Serie_ECF = store::asText(row.value(c.Serie_ECF));
    item.Quantidade = store::asNumber(row.value(c.Quantidade));
    item.Valor_Unitario = store::asNumber(row.value(c.Valor_Unitario));
    item.Taxa_ICMS = store::asNumber(row.value(c.Taxa_ICMS));
    item.Taxa_Desconto = store::asNumber(row.value(c.Taxa_Desconto));
    return item;
}

Receipt receiptOf(const store::PositionalStatement& row, const SelectionColumns& c) {
    Receipt r;
    r.ID = store::asInteger(row.value(c.ID));
    r.Login = store::asText(row.value(c.Login));
    // RG and Nome stay raw QVariants so a NULL from the left-joined Cliente stays distinguishable
    // from an empty text.
    r.RG = row.value(c.RG);
    r.Nome = row.value(c.Nome);
    r.Cupom_Cancelado = store::asText(row.value(c.Cupom_Cancelado)).trimmed();
    const QVariant sold = row.value(c.Data_venda);
    r.Data_venda = store::asDateTime(sold);
    // The raw value's text is kept beside the converted date.
    r.Data_venda_text = sold.toString();
    r.Hora_Venda = store::asText(row.value(c.Hora_Venda));
    r.Valor_Final = store::asNumber(row.value(c.Valor_Final));
    r.ID_ECF_Pre_Venda_Cabecalho = store::asInteger(row.value(c.ID_ECF_Pre_Venda_Cabecalho));
    r.PreVendaDorvak = store::asText(row.value(c.PreVendaDorvak)).trimmed();
    r.COO = store::asInteger(row.value(c.COO));
    r.CCF = store::asInteger(row.value(c.CCF));
    r.Telefone = store::asText(row.value(c.Telefone));
    r.DescontoAcrescimo = store::asNumber(row.value(c.DescontoAcrescimo));
    r.TotalCalculado = store::asNumber(row.value(c.TotalCalculado));
    r.TotalFaturado = store::asNumber(row.value(c.TotalFaturado));
    return r;
}

}  // namespace

namespace {

// The joins and conditions of the selection: which receipts wait for import.
QStringList waitingFromAndWhere() {
    // A header waits while Sincronizado is NULL and it either has payment rows or is cancelled
    // ('S'); the parentheses keep the OR within that pair. Inner joins on items, product, movement
    // and operator drop a header lacking any of them, and since only items not cancelled and
    // priced above 0 pass, a header with no such item is never selected.
    return {
        QStringLiteral("FROM ECF_venda_cabecalho"),
        QStringLiteral("  INNER JOIN ECF_venda_detalhe"),
        QStringLiteral("  ON ECF_venda_cabecalho.ID = ECF_venda_detalhe.ID_ecf_venda_cabecalho"),
        QStringLiteral("  INNER JOIN Produto"),
        QStringLiteral("  ON ECF_venda_detalhe.ID_ECF_Produto = Produto.ID"),
        QStringLiteral("  LEFT JOIN Cliente"),
        QStringLiteral("  ON ECF_venda_Cabecalho.ID_Cliente = Cliente.ID"),
        QStringLiteral("  INNER JOIN ECF_Movimento"),
        QStringLiteral("  ON ECF_venda_Cabecalho.ID_ECF_Movimento = ECF_Movimento.ID"),
        QStringLiteral("  INNER JOIN ECF_Operador"),
        QStringLiteral("  ON ECF_Movimento.ID_ECF_Operador = ECF_Operador.ID"),
        QStringLiteral("  LEFT JOIN ECF_Funcionario"),
        QStringLiteral("  ON ECF_venda_cabecalho.ID_ECF_Funcionario = ECF_Funcionario.ID"),
        QStringLiteral("  LEFT JOIN mini.Pre_Venda_Cabecalho Pre_Venda_Cabecalho"),
        QStringLiteral("  ON ecf_venda_cabecalho.ID_ECF_Pre_Venda_Cabecalho = pre_venda_cabecalho.id"),
        QStringLiteral("WHERE ECF_venda_cabecalho.Sincronizado IS NULL"),
        QStringLiteral("  AND (EXISTS (SELECT ID_ecf_venda_cabecalho FROM ECF_TOTAL_TIPO_PGTO WHERE "
                       "ECF_venda_cabecalho.ID = ECF_TOTAL_TIPO_PGTO.ID_ecf_venda_cabecalho)"),
        QStringLiteral("  OR ECF_Venda_Cabecalho.Cupom_Cancelado = 'S')"),
        QStringLiteral("  AND ECF_venda_detalhe.Cancelado = 'N'"),
        QStringLiteral("  AND ECF_venda_detalhe.Valor_Unitario > 0"),
    };
}

}  // namespace

QString waitingReceiptsSql() {
    // The same subquery appears twice: DescontoAcrescimo is the final value minus it, so a final
    // value of 90 over items totalling 100 gives -10, and TotalCalculado is the total itself. The
    // subquery sums every item not cancelled, whatever its price, unlike the rows selected.
    const QString total = QString::fromLatin1(itemsTotal);
    QStringList lines{
        QStringLiteral(
            "SELECT (SELECT MAX(Pre_Venda_Detalhe.Lote) FROM mini.Pre_Venda_Detalhe Pre_Venda_Detalhe "
            "WHERE Pre_Venda_Detalhe.Id_Pre_Venda_Cabecalho = pre_venda_cabecalho.id "
            "AND Pre_Venda_Detalhe.ID_Produto = ECF_venda_detalhe.ID_ECF_Produto) Lote, "
            "ECF_venda_cabecalho.ID, ECF_Operador.Login, Cliente.RG, Cliente.Nome, "
            "ECF_venda_cabecalho.Cupom_Cancelado, ECF_venda_cabecalho.Data_venda, "
            "ECF_venda_cabecalho.Hora_Venda, ECF_Venda_Cabecalho.Valor_Final, "
            "ECF_venda_cabecalho.ID_ECF_Funcionario, ECF_venda_cabecalho.ID_ECF_Pre_Venda_Cabecalho, "
            "Produto.Codigo_Interno, Produto.Descricao, ECF_venda_detalhe.Serie_ECF, ECF_venda_detalhe.CFOP, "
            "ECF_venda_detalhe.Quantidade, ECF_venda_detalhe.Valor_Unitario, ECF_venda_detalhe.Taxa_ICMS, "
            "ECF_venda_detalhe.CST, ECF_Venda_Cabecalho.COO, ECF_Venda_Cabecalho.CCF, "
            "ECF_Venda_Detalhe.Taxa_Desconto, ECF_Funcionario.Telefone, ECF_venda_cabecalho.Troco,"),
        QStringLiteral("  ECF_Venda_Cabecalho.Valor_Final - %1 DescontoAcrescimo, %1 TotalCalculado,")
            .arg(total),
        QStringLiteral("  (SELECT SUM(Valor) FROM ECF_TOTAL_TIPO_PGTO WHERE ID_ECF_Venda_Cabecalho = "
                       "ECF_venda_cabecalho.ID) TotalFaturado, Pre_Venda_Cabecalho.PreVendaDorvak"),
    };
    lines << waitingFromAndWhere();
    // Sorting by header ID after COO keeps each receipt's rows adjacent, which
    // readWaitingReceipts() relies on to group them.
    lines << QStringLiteral("ORDER BY ECF_Venda_Cabecalho.COO, ECF_Venda_Cabecalho.ID, ECF_Venda_Detalhe.ID");
    // The empty last element makes the joined text end with a newline.
    lines << QString();
    return lines.join(u'\n');
}

namespace {

// The waiting receipts' headers, with a condition (or none) and an order (or none) added.
QList<WaitingHeader> waitingHeaders(store::Connection& pointOfSale, const QString& condition,
                                    const QString& order) {
    // DISTINCT because the joins yield one row per item; without it a header with three items
    // would appear three times.
    QStringList lines{QStringLiteral("SELECT DISTINCT ECF_venda_cabecalho.ID, ECF_Venda_Cabecalho.COO")};
    lines << waitingFromAndWhere();
    // A condition must begin with AND, since it is appended after the shared WHERE clause.
    if (!condition.isEmpty())
        lines << condition;
    if (!order.isEmpty())
        lines << order;
    store::Query query(pointOfSale, lines.join(u'\n'));
    query.exec();
    QList<WaitingHeader> headers;
    while (query.next())
        headers.append({query.integer(QStringLiteral("ID")), query.integer(QStringLiteral("COO"))});
    return headers;
}

}  // namespace

QSet<qint64> waitingCancelledReceipts(store::Connection& pointOfSale) {
    QSet<qint64> cancelled;
    for (const WaitingHeader& header :
         waitingHeaders(pointOfSale, QStringLiteral("  AND ECF_Venda_Cabecalho.Cupom_Cancelado = 'S'"), {}))
        cancelled.insert(header.id);
    return cancelled;
}

QList<WaitingHeader> waitingReceiptHeaders(store::Connection& pointOfSale) {
    // Same order as the main selection, so the headers come in the order readWaitingReceipts()
    // returns the receipts.
    return waitingHeaders(pointOfSale, {},
                          QStringLiteral("ORDER BY ECF_Venda_Cabecalho.COO, ECF_venda_cabecalho.ID"));
}

// Read by position through a prepared statement: on a server the values
// then come in the engine's binary form, not as text to parse, which for the
// 30,000 rows of a large backlog is a good part of the selection's time.
QList<Receipt> readWaitingReceipts(store::Connection& pointOfSale) {
    store::PositionalStatement selection(pointOfSale, waitingReceiptsSql());
    selection.exec();
    // Column positions can be resolved only once the statement has run.
    const SelectionColumns columns = selectionColumns(selection);
    QList<Receipt> receipts;
    while (selection.next()) {
        const qint64 id = store::asInteger(selection.value(columns.ID));
        // A new Receipt starts whenever the header ID changes; a row with the same ID as the last
        // receipt only adds an item to it.
        if (receipts.isEmpty() || receipts.last().ID != id)
            receipts.append(receiptOf(selection, columns));
        // Header fields come from the first row of each receipt only; later rows contribute just
        // their item.
        receipts.last().items.append(itemOf(selection, columns));
    }
    return receipts;
}

}  // namespace zelvar::sales

#include "sales/waiting_receipts.h"

#include <QStringList>

#include "store/query.h"

namespace zelvar::sales {

namespace {

// The items' sum of quantity times unit price, as the selection computes it.
const char* const itemsTotal =
    "(SELECT SUM(Quantidade * Valor_Unitario) FROM ECF_Venda_Detalhe VD1 WHERE VD1.Cancelado = 'N' "
    "AND VD1.ID_ecf_venda_cabecalho = ECF_venda_cabecalho.ID)";

SaleItem itemOf(const store::Record& row) {
    SaleItem item;
    item.Lote = row.text(QStringLiteral("Lote"));
    item.Codigo_Interno = row.text(QStringLiteral("Codigo_Interno"));
    item.Descricao = row.text(QStringLiteral("Descricao"));
    item.Serie_ECF = row.text(QStringLiteral("Serie_ECF"));
    item.Quantidade = row.number(QStringLiteral("Quantidade"));
    item.Valor_Unitario = row.number(QStringLiteral("Valor_Unitario"));
    item.Taxa_ICMS = row.number(QStringLiteral("Taxa_ICMS"));
    item.Taxa_Desconto = row.number(QStringLiteral("Taxa_Desconto"));
    return item;
}

Receipt receiptOf(const store::Record& row) {
    Receipt r;
    r.ID = row.integer(QStringLiteral("ID"));
    r.Login = row.text(QStringLiteral("Login"));
    r.RG = row.value(QStringLiteral("RG"));
    r.Nome = row.value(QStringLiteral("Nome"));
    r.Cupom_Cancelado = row.text(QStringLiteral("Cupom_Cancelado")).trimmed();
    r.Data_venda = row.dateTime(QStringLiteral("Data_venda"));
    r.Data_venda_text = row.value(QStringLiteral("Data_venda")).toString();
    r.Hora_Venda = row.text(QStringLiteral("Hora_Venda"));
    r.Valor_Final = row.number(QStringLiteral("Valor_Final"));
    r.ID_ECF_Pre_Venda_Cabecalho = row.integer(QStringLiteral("ID_ECF_Pre_Venda_Cabecalho"));
    r.PreVendaDorvak = row.text(QStringLiteral("PreVendaDorvak")).trimmed();
    r.COO = row.integer(QStringLiteral("COO"));
    r.CCF = row.integer(QStringLiteral("CCF"));
    r.Telefone = row.text(QStringLiteral("Telefone"));
    r.DescontoAcrescimo = row.number(QStringLiteral("DescontoAcrescimo"));
    r.TotalCalculado = row.number(QStringLiteral("TotalCalculado"));
    r.TotalFaturado = row.number(QStringLiteral("TotalFaturado"));
    return r;
}

}  // namespace

namespace {

// The joins and conditions of the selection: which receipts wait for import.
QStringList waitingFromAndWhere() {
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
    lines << QStringLiteral("ORDER BY ECF_Venda_Cabecalho.COO, ECF_Venda_Cabecalho.ID, ECF_Venda_Detalhe.ID");
    lines << QString();
    return lines.join(u'\n');
}

namespace {

// The waiting receipts' headers, with a condition (or none) and an order (or none) added.
QList<WaitingHeader> waitingHeaders(store::Connection& pointOfSale, const QString& condition,
                                    const QString& order) {
    QStringList lines{QStringLiteral("SELECT DISTINCT ECF_venda_cabecalho.ID, ECF_Venda_Cabecalho.COO")};
    lines << waitingFromAndWhere();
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
    return waitingHeaders(pointOfSale, {},
                          QStringLiteral("ORDER BY ECF_Venda_Cabecalho.COO, ECF_venda_cabecalho.ID"));
}

QList<Receipt> readWaitingReceipts(store::Connection& pointOfSale) {
    store::Query query(pointOfSale, waitingReceiptsSql());
    query.exec();
    QList<Receipt> receipts;
    while (query.next()) {
        const store::Record row = query.record();
        const qint64 id = row.integer(QStringLiteral("ID"));
        if (receipts.isEmpty() || receipts.last().ID != id)
            receipts.append(receiptOf(row));
        receipts.last().items.append(itemOf(row));
    }
    return receipts;
}

}  // namespace zelvar::sales

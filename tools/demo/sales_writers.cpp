/*
 * Writes generated receipts into the point-of-sale tables, and into the back office what the sales
 * import made of the receipts already imported. ReceiptWriter writes the items first, then the
 * payment totals (plus an account and its instalments for payment type 3), then the header, which
 * needs the change computed from the payment. Its item, total, account and instalment IDs continue
 * from each table's largest ID, read once at construction and then incremented per row. Header IDs
 * come from the spec. ImportedWriter adds a stock movement per item, one invoicing row, and a
 * receivable for card sales. Both buffer through RowWriter, so flush() belongs before the caller's
 * commit.
 */
#include "demo/sales_writers.h"

#include <cmath>

#include "store/query.h"

namespace zelvar::demo::fill {

namespace {

// The names are converted as Latin-1, so only plain ASCII column names survive unchanged.
QStringList names(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* name : list)
        result << QString::fromLatin1(name);
    return result;
}

// The sale's moment is stored as a date at midnight plus a separate hh:mm:ss text, as DATA_VENDA
// and HORA_VENDA split it.
QString hour(const QDateTime& value) { return value.time().toString(QStringLiteral("hh:mm:ss")); }

QDateTime day(const QDateTime& value) { return QDateTime(value.date(), QTime(0, 0)); }

// The ID after the table's largest: a writer adds to what the table holds.
int nextId(store::Connection& db, const char* table) {
    // The alias ID lets integer("ID") read the maximum whatever the engine calls the column. A
    // table whose largest ID is 41 gives 42.
    store::Query query(db, QStringLiteral("SELECT MAX(ID) ID FROM %1").arg(QString::fromLatin1(table)));
    query.exec();
    return query.next() ? static_cast<int>(query.integer(QStringLiteral("ID"))) + 1 : 1;
}

}  // namespace

ReceiptWriter::ReceiptWriter(store::Connection& db, const Plan& plan)
    : plan_(&plan),
      headers_(db, QStringLiteral("ECF_Venda_Cabecalho"),
               names({"ID", "ID_ECF_MOVIMENTO", "ID_ECF_FUNCIONARIO", "ID_CLIENTE", "ID_ECF_PRE_VENDA_CABECALHO", "CFOP",
                      "COO", "CCF", "DATA_VENDA", "HORA_VENDA", "VALOR_VENDA", "DESCONTO", "ACRESCIMO", "VALOR_FINAL",
                      "VALOR_RECEBIDO", "TROCO", "STATUS_VENDA", "CUPOM_CANCELADO", "Sincronizado"})),
      items_(db, QStringLiteral("ECF_Venda_Detalhe"),
             names({"ID", "ID_ECF_PRODUTO", "ID_ECF_VENDA_CABECALHO", "CFOP", "ITEM", "QUANTIDADE", "VALOR_UNITARIO",
                    "VALOR_TOTAL", "TAXA_ICMS", "CST", "TAXA_DESCONTO", "DESCONTO", "COO", "CCF", "SERIE_ECF", "CANCELADO"})),
      totals_(db, QStringLiteral("ECF_TOTAL_TIPO_PGTO"),
              names({"ID", "ID_ECF_VENDA_CABECALHO", "ID_ECF_TIPO_PAGAMENTO", "VALOR", "ESTORNO"})),
      accounts_(db, QStringLiteral("contas_pagar_receber"),
                names({"ID", "ID_ECF_VENDA_CABECALHO", "ID_CLIENTE", "DATA_LANCAMENTO", "VALOR_TOTAL",
                       "QUANTIDADE_PARCELA", "TIPO"})),
      instalments_(db, QStringLiteral("contas_parcelas"),
                   names({"ID", "ID_CONTAS_PAGAR_RECEBER", "DATA_EMISSAO", "DATA_VENCIMENTO", "NUMERO_PARCELA", "VALOR",
                          "SITUACAO"})),
      nextItem_(nextId(db, "ECF_Venda_Detalhe")),
      nextTotal_(nextId(db, "ECF_TOTAL_TIPO_PGTO")),
      nextAccount_(nextId(db, "contas_pagar_receber")),
      nextInstalment_(nextId(db, "contas_parcelas")) {}

// The header is written last because VALOR_RECEBIDO and TROCO need the change from writePayments.
// Sincronizado is "T" for imported receipts and NULL otherwise.
void ReceiptWriter::write(const ReceiptSpec& r) {
    writeItems(r);
    const double change = writePayments(r);
    headers_.add({r.id, r.movement, r.employee, r.client, r.preSale, 5102, r.coo, r.ccf, day(r.sold), hour(r.sold),
                  r.gross(), r.discount, r.surcharge, r.finalValue(), cents(r.finalValue() + change), change,
                  QStringLiteral("F"), r.cancelled ? QStringLiteral("S") : QStringLiteral("N"),
                  r.imported ? QVariant(QStringLiteral("T")) : QVariant()});
}

// The cancelled item copies the first line with the next product, wrapping at mirroredProducts().
// With 60 mirrored products, product 4 becomes 5 and product 59 becomes 0. It is appended last, so
// only the last item is flagged, and the spec must hold at least one item. ITEM counts from 1.
void ReceiptWriter::writeItems(const ReceiptSpec& r) {
    QList<OrderLine> lines = r.items;
    if (r.cancelledItem) {
        OrderLine extra = lines.first();
        extra.product = (extra.product + 1) % plan_->mirroredProducts();
        lines << extra;
    }
    int item = 0;
    for (const OrderLine& line : lines) {
        const ProductSpec p = productAt(*plan_, line.product);
        const bool cancelled = r.cancelledItem && item == lines.size() - 1;
        items_.add({nextItem_++, p.pointOfSaleId(line.product), r.id, 5102, ++item, line.quantity, line.price,
                    cents(line.quantity * line.price), p.icmsPercent(), p.st.left(3), 0.0, 0.0, r.coo, r.ccf,
                    printerSerial(r.movement), cancelled ? QStringLiteral("S") : QStringLiteral("N")});
    }
}

void ReceiptWriter::total(const ReceiptSpec& r, int type, double value) {
    totals_.add({nextTotal_++, r.id, type, value, QStringLiteral("N")});
}

// Cash is paid with the next multiple of 10. When the value already is one, within half a cent,
// another 10 is added so there is always change: 37.40 pays 40 with 2.60 change, and 40.00 pays 50
// with 10.00. The default splits the sale: 55.30 gives 27 under type 1 and 28.30 under type 3.
double ReceiptWriter::writePayments(const ReceiptSpec& r) {
    const double value = r.finalValue();
    switch (r.payment) {
        case 0: {
            double paid = std::ceil(value / 10.0) * 10.0;
            if (paid - value < 0.005)
                paid += 10.0;
            total(r, 1, paid);
            return cents(paid - value);
        }
        case 1:
            total(r, 2, value);
            return 0;
        case 2:
            total(r, 3, value);
            return 0;
        case 3:
            total(r, 4, value);
            writeInstalments(r);
            return 0;
        default: {
            const double cash = std::floor(value / 2.0);
            total(r, 1, cash);
            total(r, 3, cents(value - cash));
            return 0;
        }
    }
}

// Three instalments; the second one without a due date.
void ReceiptWriter::writeInstalments(const ReceiptSpec& r) {
    // The account ID is taken once and reused as the instalments' key. For 100.00 the parts are
    // 33.33, 33.33 and 100 − 66.66 = 33.34, so they sum to the total. Instalments 1 and 3 fall due
    // 30 and 90 days after the sale's date.
    const int account = nextAccount_++;
    const double value = r.finalValue();
    accounts_.add({account, r.id, r.client, day(r.sold), value, 3, QStringLiteral("R")});
    const double part = cents(value / 3.0);
    for (int n = 1; n <= 3; ++n) {
        const QVariant due = n == 2 ? QVariant() : QVariant(day(r.sold).addDays(30 * n));
        const double amount = n == 3 ? cents(value - 2 * part) : part;
        instalments_.add({nextInstalment_++, account, day(r.sold), due, n, amount, QStringLiteral("A")});
    }
}

// All five writers are flushed. Rows left queued in any of them would be dropped with the writer.
void ReceiptWriter::flush() {
    headers_.flush();
    items_.flush();
    totals_.flush();
    accounts_.flush();
    instalments_.flush();
}

// Unlike ReceiptWriter, this writer keeps no ID counters: the caller supplies each receipt's key.
ImportedWriter::ImportedWriter(store::Connection& db, const Plan& plan)
    : plan_(&plan),
      stock_(db, QStringLiteral("Estoque"),
             names({"Chave1", "Produto", "Descricao", "Quantidade", "Preco", "PCadastro", "Responsavel", "ER", "Data", "Tipo",
                    "Historico", "Faturado", "Documento", "Cancelado", "ST", "ICMS", "CCF", "Placa", "SERIALECF", "Vendedor",
                    "ComissVendedor"})),
      invoicing_(db, QStringLiteral("Faturamento"),
                 names({"Chave", "Data", "Dinheiro", "Cartao", "Faturador", "Responsavel", "Pedido", "Vendedor",
                        "ComissVendedor", "Cancelado"})),
      receivables_(db, QStringLiteral("CAReceber"),
                   names({"Chave", "Documento", "Valor", "VLOriginal", "Valor2", "Tipo", "Responsavel", "Emissao",
                          "Vencimento", "PP", "Origem", "Criador", "ComissVendedor", "Portador", "Cancelado"})) {}

// Every item becomes an outgoing Estoque row with negative quantity, credited to seller 0 of the
// plan. ICMS is 0 when ST is "060". The CCF is zero-padded to six digits (123 gives "000123"). A
// card sale puts its value under Cartao with Faturador "03" and adds a receivable due 30 days
// after the sale, documented "<coo> 1/1". Every other payment goes under Dinheiro.
void ImportedWriter::write(const ReceiptSpec& r, const QString& key) {
    const QString number = QString::number(r.coo);
    const QString seller = sellerCode(*plan_, 0);
    for (const OrderLine& line : r.items) {
        const ProductSpec p = productAt(*plan_, line.product);
        stock_.add({key, p.code, p.description, -line.quantity, line.price, line.price, QStringLiteral("caixa"),
                    QStringLiteral("T"), day(r.sold), QStringLiteral("Saída"), QString(), QStringLiteral("1"), number,
                    QStringLiteral("F"), p.st, p.st == u"060" ? 0.0 : p.icmsPercent(),
                    QStringLiteral("%1").arg(r.ccf, 6, 10, QChar(u'0')), hour(r.sold), printerSerial(r.movement), seller, 3.0});
    }
    const bool card = r.payment == 2;
    invoicing_.add({key, day(r.sold), card ? QVariant() : QVariant(r.finalValue()), card ? QVariant(r.finalValue()) : QVariant(),
                    card ? QVariant(QStringLiteral("03")) : QVariant(), QStringLiteral("caixa"), number, seller, 3.0,
                    QStringLiteral("F")});
    if (card) {
        receivables_.add({key, QString(number + QStringLiteral(" 1/1")), r.finalValue(), r.finalValue(), r.finalValue(),
                          QStringLiteral("03"), QStringLiteral("caixa"), day(r.sold), day(r.sold).addDays(30),
                          QStringLiteral("T"), QStringLiteral("1"), QStringLiteral("P"), 3.0, QStringLiteral("01"),
                          QStringLiteral("F")});
    }
}

// Flushes the three back-office writers, whose queued rows would otherwise be dropped.
void ImportedWriter::flush() {
    stock_.flush();
    invoicing_.flush();
    receivables_.flush();
}

}  // namespace zelvar::demo::fill

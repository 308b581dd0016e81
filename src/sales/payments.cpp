/*
 * Reads the payment totals and instalments of a batch of receipts from the point of sale, and
 * turns each receipt's payments into Faturamento and CAReceber rows. PaymentSource caches one
 * totals query and one instalments query per number of headers, and groups the returned rows by
 * header ID. PaymentWriter describes each target table as a column table whose entries either
 * compute a value from a row struct or carry a constant. The same table gives both the
 * BatchInsert's columns and each row's values, so their order always matches. Rows stay in the two
 * BatchInserts until flush() writes them or clear() drops them.
 */
#include "sales/payments.h"

#include <QStringList>

#include "sales/header_markers.h"

namespace zelvar::sales {

namespace {

// The payment totals of several receipts: the totals query of one receipt,
// its header condition widened to a list of headers.
QString totalsSql(const QString& headers) {
    // The same list serves GROUP BY and ORDER BY, so rows come ordered by header first, then
    // collector, type and value.
    const QString groups = QStringLiteral(
        "ID_ECF_Venda_Cabecalho, ECF_TIPO_PAGAMENTO.CodigoDorvak, ECF_TIPO_PAGAMENTO.ID, "
        "ECF_TOTAL_TIPO_PGTO.Valor, "
        "ECF_TIPO_PAGAMENTO.Gera_Parcelas");
    // Troco comes from the header row through a subquery, where MAX yields one value per header.
    // The Valor > 0 filter drops zero totals before they reach the writer.
    return QStringList{
        QStringLiteral("SELECT ID_ECF_Venda_Cabecalho, ECF_TIPO_PAGAMENTO.CodigoDorvak, "
                       "ECF_TIPO_PAGAMENTO.ID ID_Pagamento, "
                       "ECF_TOTAL_TIPO_PGTO.Valor, ECF_TIPO_PAGAMENTO.Gera_Parcelas, (SELECT MAX(Troco) FROM "
                       "ECF_Venda_Cabecalho WHERE ECF_Venda_Cabecalho.ID = ID_ECF_Venda_Cabecalho) Troco"),
        QStringLiteral("FROM ECF_TOTAL_TIPO_PGTO"),
        QStringLiteral("  INNER JOIN ECF_TIPO_PAGAMENTO"),
        QStringLiteral("  ON ECF_TOTAL_TIPO_PGTO.ID_ECF_Tipo_Pagamento = ECF_TIPO_PAGAMENTO.ID"),
        QStringLiteral("WHERE ID_ECF_Venda_Cabecalho IN (%1)").arg(headers),
        QStringLiteral("  AND ECF_TOTAL_TIPO_PGTO.Valor > 0"),
        QStringLiteral("GROUP BY ") + groups,
        QStringLiteral("ORDER BY ") + groups,
    }
        .join(u'\n');
}

// The instalments of several receipts: the instalments query of one receipt,
// with the header among its groups so that two receipts' instalments never
// merge.
QString instalmentsSql(const QString& headers) {
    const QString groups = QStringLiteral(
        "ECF_TOTAL_TIPO_PGTO.ID_ECF_Venda_Cabecalho, ECF_TIPO_PAGAMENTO.CodigoDorvak, ECF_TIPO_PAGAMENTO.ID, "
        "contas_parcelas.Data_Vencimento, contas_parcelas.Numero_Parcela, contas_parcelas.Valor");
    // Only types with Gera_Parcelas 'S' contribute. Ordering by due date before Numero_Parcela
    // decides which row comes last, which write() relies on for the count.
    return QStringList{
        QStringLiteral("SELECT ECF_TOTAL_TIPO_PGTO.ID_ECF_Venda_Cabecalho, ECF_TIPO_PAGAMENTO.CodigoDorvak, "
                       "ECF_TIPO_PAGAMENTO.ID ID_Pagamento, contas_parcelas.Data_Vencimento, "
                       "contas_parcelas.Numero_Parcela, contas_parcelas.Valor ValorParcela"),
        QStringLiteral("FROM contas_parcelas"),
        QStringLiteral("  INNER JOIN contas_pagar_receber"),
        QStringLiteral("  ON contas_parcelas.ID_Contas_Pagar_Receber = contas_pagar_receber.ID"),
        QStringLiteral("  INNER JOIN ECF_TOTAL_TIPO_PGTO"),
        QStringLiteral(
            "  ON contas_pagar_receber.ID_ECF_Venda_Cabecalho = ECF_TOTAL_TIPO_PGTO.ID_ECF_Venda_Cabecalho"),
        QStringLiteral("  INNER JOIN ECF_TIPO_PAGAMENTO"),
        QStringLiteral("  ON ECF_TOTAL_TIPO_PGTO.ID_ECF_Tipo_Pagamento = ECF_TIPO_PAGAMENTO.ID"),
        QStringLiteral("WHERE ECF_TOTAL_TIPO_PGTO.ID_ECF_Venda_Cabecalho IN (%1)").arg(headers),
        QStringLiteral("  AND ECF_TIPO_PAGAMENTO.Gera_Parcelas = 'S'"),
        QStringLiteral("GROUP BY ") + groups,
        QStringLiteral("ORDER BY ") + groups,
        QString(),
    }
        .join(u'\n');
}

// The invoicing row's seller: the receipt's seller, else a Telefone short
// enough to be a seller code, else none.
QVariant invoicingSeller(const Receipt& receipt, const ReceiptContext& context) {
    // With an empty seller, Telefone "12" gives "12" and "1234" gives null. An empty Telefone has
    // size 0, so filled() makes it "" rather than null.
    if (!context.seller.isEmpty())
        return context.seller;
    if (receipt.Telefone.size() <= 3)
        return filled(receipt.Telefone);
    return {};
}

// What one invoicing row is made of: the receipt and one of its payment
// totals, as cash, cheque or card (with its collector).
struct Invoicing {
    // The references are safe because writeTotal builds and consumes an Invoicing in one
    // statement, while its receipt and context are still alive.
    const Receipt& receipt;
    const ReceiptContext& context;
    // Only the members matching the payment type are set; the rest stay null QVariants.
    QVariant cash;
    QVariant cheque;
    QVariant card;
    QVariant collector;
};

// One column of a row: its value, or the constant every imported row carries.
template <class Row>
struct RowColumn {
    const char* name;
    // A null value marks a constant column: rowValues skips it, and batchColumns hands the
    // constant text to the batch column instead.
    QVariant (*value)(const Row&);
    const char* constant = nullptr;
};

// All 12 columns are computed, so each invoicing row binds 12 values.
const RowColumn<Invoicing> kInvoicingColumns[] = {
    {"Data", [](const Invoicing& r) -> QVariant { return r.receipt.Data_venda; }},
    {"Chave", [](const Invoicing& r) -> QVariant { return r.context.key; }},
    {"PreVenda", [](const Invoicing& r) -> QVariant { return filled(r.context.orderDocument); }},
    {"ComissVendedor", [](const Invoicing& r) -> QVariant { return r.context.commission; }},
    {"Responsavel", [](const Invoicing& r) -> QVariant { return filled(r.receipt.Login); }},
    {"Dinheiro", [](const Invoicing& r) { return r.cash; }},
    {"Cheque", [](const Invoicing& r) { return r.cheque; }},
    {"Cartao", [](const Invoicing& r) { return r.card; }},
    {"Faturador", [](const Invoicing& r) { return r.collector; }},
    {"Pedido", [](const Invoicing& r) -> QVariant { return r.receipt.numberText(); }},
    {"Cancelado",
     [](const Invoicing& r) -> QVariant {
         // Cancelado is "T" only when Cupom_Cancelado is "S".
         return r.receipt.cancelled() ? QStringLiteral("T") : QStringLiteral("F");
     }},
    {"Vendedor", [](const Invoicing& r) { return invoicingSeller(r.receipt, r.context); }},
};

// What one receivable is made of: the receipt, its document, due date and
// values, and the collector.
struct Receivable {
    const Receipt& receipt;
    const ReceiptContext& context;
    const QString& document;
    const QDateTime& due;
    double original;
    double value;
    const QVariant& type;
};

// Of these 15 columns, 4 are constants (PP, Criador, Origem, Portador), so each receivable binds
// 11 values.
const RowColumn<Receivable> kReceivableColumns[] = {
    {"Documento", [](const Receivable& r) -> QVariant { return r.document; }},
    {"Vencimento", [](const Receivable& r) -> QVariant { return r.due; }},
    {"Emissao", [](const Receivable& r) -> QVariant { return r.receipt.Data_venda; }},
    {"VLOriginal", [](const Receivable& r) -> QVariant { return r.original; }},
    {"Valor2", [](const Receivable& r) -> QVariant { return r.value; }},
    {"Valor", [](const Receivable& r) -> QVariant { return r.value; }},
    {"Responsavel", [](const Receivable& r) -> QVariant { return filled(r.receipt.Login); }},
    {"Cliente",
     [](const Receivable& r) -> QVariant {
         // Cliente stays null for a receipt without a client name, even when clientCode is set
         // from RG.
         return r.receipt.hasClientName() ? QVariant(filled(r.context.clientCode)) : QVariant();
     }},
    {"Chave", [](const Receivable& r) -> QVariant { return r.context.key; }},
    {"Tipo", [](const Receivable& r) { return r.type; }},
    {"PP", nullptr, "'T'"},
    {"Criador", nullptr, "'P'"},
    {"Origem", nullptr, "'1'"},
    {"ComissVendedor", [](const Receivable& r) -> QVariant { return r.context.commission; }},
    {"Portador", nullptr, "'01'"},
};

template <class Row, std::size_t N>
QList<store::BatchColumn> batchColumns(const RowColumn<Row> (&table)[N]) {
    QList<store::BatchColumn> columns;
    for (const RowColumn<Row>& column : table)
        columns.append({QString::fromLatin1(column.name),
                        column.constant ? QString::fromUtf8(column.constant) : QString()});
    return columns;
}

// The row's bound values, in the order of its table's columns.
template <class Row, std::size_t N>
QList<QVariant> rowValues(const RowColumn<Row> (&table)[N], const Row& row) {
    QList<QVariant> values;
    // N is an upper bound, since constant columns add no value.
    values.reserve(N);
    for (const RowColumn<Row>& column : table) {
        if (column.value)
            values << column.value(row);
    }
    return values;
}

QString instalmentDocument(const Receipt& receipt, const Instalment& instalment, qint64 count) {
    // For COO 1234, a null number gives "1234 1/1", and number 2 with a count of 3 gives "1234
    // 2/3".
    if (instalment.Numero_Parcela.isNull())
        return receipt.numberText() + QStringLiteral(" 1/1");
    return QStringLiteral("%1 %2/%3")
        .arg(receipt.numberText())
        .arg(instalment.Numero_Parcela.toLongLong())
        .arg(count);
}

}  // namespace

PaymentSource::PaymentSource(store::Connection& pointOfSale) : pointOfSale_(pointOfSale) {}

store::Query& PaymentSource::statement(bool instalments, qsizetype headers) {
    // Three headers use slot 6 for totals and slot 7 for instalments; doubling keeps the slots
    // distinct for every count.
    const qint64 slot = headers * 2 + (instalments ? 1 : 0);
    auto found = statements_.find(slot);
    if (found == statements_.end()) {
        const QString markers = headerMarkers(headers);
        found = statements_.insert(
            slot, std::make_shared<store::Query>(pointOfSale_,
                                                 instalments ? instalmentsSql(markers) : totalsSql(markers)));
    }
    return **found;
}

store::Query& PaymentSource::run(bool instalments, const QList<qint64>& receiptIds) {
    store::Query& query = statement(instalments, receiptIds.size());
    for (qsizetype i = 0; i < receiptIds.size(); ++i)
        query.bind(headerMarker(i), receiptIds.at(i));
    return query.exec();
}

QHash<qint64, ReceiptPayments> PaymentSource::read(const QList<qint64>& receiptIds) {
    QHash<qint64, ReceiptPayments> payments;
    // An empty list returns at once and runs no query.
    if (receiptIds.isEmpty())
        return payments;
    store::Query& totals = run(false, receiptIds);
    while (totals.next()) {
        const store::Record row = totals.record();
        // operator[] creates the entry on a receipt's first row, so a receipt with no rows stays
        // absent.
        payments[row.integer(QStringLiteral("ID_ECF_Venda_Cabecalho"))].totals.append(
            {row.value(QStringLiteral("CodigoDorvak")), row.integer(QStringLiteral("ID_Pagamento")),
             row.number(QStringLiteral("Valor")), row.text(QStringLiteral("Gera_Parcelas")).trimmed(),
             row.number(QStringLiteral("Troco"))});
    }
    // The totals rows are read fully before the instalments query runs.
    store::Query& instalments = run(true, receiptIds);
    while (instalments.next()) {
        const store::Record row = instalments.record();
        payments[row.integer(QStringLiteral("ID_ECF_Venda_Cabecalho"))].instalments.append(
            {row.value(QStringLiteral("CodigoDorvak")), row.dateTime(QStringLiteral("Data_Vencimento")),
             row.value(QStringLiteral("Numero_Parcela")), row.number(QStringLiteral("ValorParcela"))});
    }
    return payments;
}

PaymentWriter::PaymentWriter(store::Connection& backOffice, BackOfficeLookups& lookups)
    : lookups_(lookups),
      invoicing_(backOffice, QStringLiteral("Faturamento"), batchColumns(kInvoicingColumns),
                 store::BatchInsert::Sending::LoadedAtFlush),
      receivables_(backOffice, QStringLiteral("CAReceber"), batchColumns(kReceivableColumns),
                   store::BatchInsert::Sending::LoadedAtFlush) {}

void PaymentWriter::write(const Receipt& receipt, const ReceiptContext& context,
                          const ReceiptPayments& payments) {
    // This ends as the card amount of the last total, or 0 when that total is cash or cheque. For
    // totals of 50 cash then 120 card it is 120, which becomes VLOriginal of every instalment.
    double lastCard = 0;
    for (const PaymentTotal& total : payments.totals) {
        lastCard = writeTotal(receipt, context, total);
        // IDs 1 and 2 never get a 1/1 receivable. Other types get one only when Gera_Parcelas is
        // exactly "N"; "S" or a blank writes none here.
        const bool cashOrCheque = total.ID_Pagamento == 1 || total.ID_Pagamento == 2;
        if (!cashOrCheque && total.Gera_Parcelas == u"N") {
            // The receivable falls due the collector's term in days after the sale date.
            const int term = lookups_.collectorTerm(total.CodigoDorvak.toString());
            writeReceivable(receipt, context, receipt.numberText() + QStringLiteral(" 1/1"),
                            receipt.Data_venda.addDays(term), total.Valor, total.Valor, total.CodigoDorvak);
        }
    }
    // The count comes from the last row, and a null Numero_Parcela gives 0 through toLongLong().
    // Rows numbered 1, 2 and 3 give 3.
    const qint64 count =
        payments.instalments.isEmpty() ? 0 : payments.instalments.last().Numero_Parcela.toLongLong();
    for (const Instalment& instalment : payments.instalments) {
        // An invalid due date falls back to 30 days after the sale date.
        const QDateTime due = instalment.Data_Vencimento.isValid() ? instalment.Data_Vencimento
                                                                   : receipt.Data_venda.addDays(30);
        writeReceivable(receipt, context, instalmentDocument(receipt, instalment, count), due, lastCard,
                        instalment.ValorParcela, instalment.CodigoDorvak);
    }
}

// Returns the row's card amount (0 for cash and cheque).
double PaymentWriter::writeTotal(const Receipt& receipt, const ReceiptContext& context,
                                 const PaymentTotal& total) {
    QVariant cash, cheque, card, collector;
    if (total.ID_Pagamento == 1) {
        // Cash is net of change: Valor 100 with Troco 20 gives 80.
        cash = total.Valor - total.Troco;
    } else if (total.ID_Pagamento == 2) {
        cheque = total.Valor;
    } else {
        card = total.Valor;
        collector = total.CodigoDorvak;
    }
    invoicing_.add(rowValues(kInvoicingColumns, Invoicing{receipt, context, cash, cheque, card, collector}));
    // card stays null for IDs 1 and 2, so 0 is returned.
    return card.isNull() ? 0.0 : total.Valor;
}

void PaymentWriter::writeReceivable(const Receipt& receipt, const ReceiptContext& context,
                                    const QString& document, const QDateTime& due, double original,
                                    double value, const QVariant& type) {
    // The Receivable may refer to temporaries built in write(), so rowValues copies them into
    // QVariants before this call returns.
    receivables_.add(
        rowValues(kReceivableColumns, Receivable{receipt, context, document, due, original, value, type}));
}

void PaymentWriter::flush() {
    // Faturamento rows go before CAReceber rows; a throw from the first leaves the receivables
    // unsent and still kept.
    invoicing_.flush();
    receivables_.flush();
}

void PaymentWriter::clear() {
    // The kept rows are dropped unwritten; ReceiptImporter::clearKeptRows calls this when a
    // batch's transaction fails.
    invoicing_.clear();
    receivables_.clear();
}

}  // namespace zelvar::sales

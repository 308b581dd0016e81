#include "sales/cancellations.h"

#include <QList>
#include <QStringList>

#include "store/query.h"
#include "store/text_width.h"

namespace zelvar::sales {

namespace {

// The pending items of one cancelled receipt.
struct CancelledReceipt {
    qint64 header = 0;
    qint64 COO = 0;
    QString serial;
    QList<qint64> products;
};

QList<CancelledReceipt> readPending(store::Connection& pointOfSale) {
    store::Query query(pointOfSale, pendingCancellationsSql());
    query.exec();
    QList<CancelledReceipt> receipts;
    while (query.next()) {
        const store::Record row = query.record();
        const qint64 header = row.integer(QStringLiteral("ID_ECF_Venda_Cabecalho"));
        auto found = std::find_if(receipts.begin(), receipts.end(),
                                  [header](const CancelledReceipt& r) { return r.header == header; });
        if (found == receipts.end()) {
            receipts.append(
                {header, row.integer(QStringLiteral("COO")), row.text(QStringLiteral("Serie_ECF")), {}});
            found = receipts.end() - 1;
        }
        const qint64 product = row.integer(QStringLiteral("ID_ECF_Produto"));
        if (!found->products.contains(product))
            found->products.append(product);
    }
    return receipts;
}

// The keys of the receipt's movements: its invoicing rows and receivables
// carry the same key.
const char* const receiptKeys =
    "(SELECT Chave1 FROM Estoque WHERE Tipo = 'Saída' AND Documento = :R AND SERIALECF = :S)";

class CancellationWriter {
public:
    CancellationWriter(store::Connection& backOffice, store::Connection& pointOfSale)
        : serialWidth_(
              backOffice.table(QStringLiteral("Estoque")).column(QStringLiteral("SERIALECF"))->width),
          movements_(
              backOffice,
              QStringLiteral("UPDATE Estoque SET Cancelado = 'T' WHERE Tipo = 'Saída' AND Documento = :R "
                             "AND SERIALECF = :S")),
          receivables_(
              backOffice,
              QStringLiteral("UPDATE CAReceber SET Cancelado = 'T' WHERE Criador = 'P' AND Documento "
                             "LIKE :Padrao AND Chave IN %1")
                  .arg(QString::fromUtf8(receiptKeys))),
          invoicing_(
              backOffice,
              QStringLiteral("UPDATE Faturamento SET Cancelado = 'T' WHERE Pedido = :R AND Chave IN %1")
                  .arg(QString::fromUtf8(receiptKeys))),
          mark_(pointOfSale,
                QStringLiteral("UPDATE ECF_Venda_Detalhe SET SincronizacaoCancelado = 'T' WHERE "
                               "ID_ECF_Venda_Cabecalho = :Cabecalho AND ID_ECF_Produto = :Produto")) {}

    void carryOver(const CancelledReceipt& receipt) {
        const QString number = QString::number(receipt.COO);
        const QString serial =
            store::cutToWidth(receipt.serial.isNull() ? QStringLiteral("") : receipt.serial, serialWidth_);
        movements_.bind(QStringLiteral("R"), number).bind(QStringLiteral("S"), serial).exec();
        receivables_.bind(QStringLiteral("Padrao"), QString(number + QStringLiteral(" %")));
        receivables_.bind(QStringLiteral("R"), number).bind(QStringLiteral("S"), serial).exec();
        invoicing_.bind(QStringLiteral("R"), number).bind(QStringLiteral("S"), serial).exec();
        for (qint64 product : receipt.products)
            mark_.bind(QStringLiteral("Cabecalho"), receipt.header)
                .bind(QStringLiteral("Produto"), product)
                .exec();
    }

private:
    int serialWidth_;
    store::Query movements_;
    store::Query receivables_;
    store::Query invoicing_;
    store::Query mark_;
};

}  // namespace

QString pendingCancellationsSql() {
    return QStringList{
        QStringLiteral(
            "SELECT ECF_Venda_Detalhe.COO, Produto.Codigo_Interno, ECF_Venda_Detalhe.ID_ECF_Produto, "
            "ECF_Venda_Detalhe.Serie_ECF, ECF_Venda_Detalhe.ID_ECF_Venda_Cabecalho"),
        QStringLiteral("FROM ECF_venda_detalhe"),
        QStringLiteral("  INNER JOIN ECF_Venda_Cabecalho"),
        QStringLiteral("  ON ECF_venda_detalhe.ID_ECF_Venda_Cabecalho = ECF_Venda_Cabecalho.ID"),
        QStringLiteral("  INNER JOIN Produto"),
        QStringLiteral("  ON ECF_venda_detalhe.ID_ECF_Produto = Produto.ID"),
        QStringLiteral("WHERE ECF_venda_Detalhe.SincronizacaoCancelado IS NULL"),
        QStringLiteral("  AND ECF_Venda_Cabecalho.Cupom_Cancelado = 'S'"),
        QStringLiteral("ORDER BY ECF_venda_Detalhe.COO, ECF_Venda_Detalhe.ID_ECF_Venda_Cabecalho"),
    }
        .join(u'\n');
}

int applyCancellations(store::Connection& backOffice, store::Connection& pointOfSale) {
    const QList<CancelledReceipt> pending = readPending(pointOfSale);
    if (pending.isEmpty())
        return 0;
    store::ConnectionUse use(backOffice);
    CancellationWriter writer(backOffice, pointOfSale);
    for (const CancelledReceipt& receipt : pending)
        writer.carryOver(receipt);
    return static_cast<int>(pending.size());
}

}  // namespace zelvar::sales

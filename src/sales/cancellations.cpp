/*
 * Carries receipts cancelled at the point of sale over to the back office. Each cancelled header's
 * unmarked items are grouped into one receipt. Its back-office key is sought in import records,
 * then stock movements, then its own invoicing and receivable rows, and the matching Estoque,
 * CAReceber and Faturamento rows are flagged cancelled. Its items are then marked
 * SincronizacaoCancelado = 'T' so later runs skip them. A receipt whose key is ambiguous stays
 * pending and is reported, and one listed as waiting is skipped.
 */
#include "sales/cancellations.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariantHash>
#include <algorithm>

#include "sales/imported_receipts.h"
#include "sales/waiting_receipts.h"
#include "store/query.h"

namespace zelvar::sales {

namespace {

// The pending items of one cancelled receipt.
struct CancelledReceipt {
    qint64 header = 0;
    qint64 COO = 0;
    QStringList serials;  // of its items, as the import record keeps them
    QList<qint64> products;

    // The COO as decimal text, the document number the back-office rows are matched on.
    QString number() const { return QString::number(COO); }
};

QList<CancelledReceipt> readPending(store::Connection& pointOfSale) {
    store::Query query(pointOfSale, pendingCancellationsSql());
    query.exec();
    QList<CancelledReceipt> receipts;
    // Rows come ordered by COO, so receipts keep the order of their first row; a header's several
    // items fold into one entry with distinct serials and products.
    while (query.next()) {
        const store::Record row = query.record();
        const qint64 header = row.integer(QStringLiteral("ID_ECF_Venda_Cabecalho"));
        auto found = std::find_if(receipts.begin(), receipts.end(),
                                  [header](const CancelledReceipt& r) { return r.header == header; });
        if (found == receipts.end()) {
            receipts.append({header, row.integer(QStringLiteral("COO")), {}, {}});
            found = receipts.end() - 1;
        }
        // Converted by recordedSerial() so it compares directly with the import records' serial in
        // keyOf().
        const QString serial = recordedSerial(row.text(QStringLiteral("Serie_ECF")));
        if (!found->serials.contains(serial))
            found->serials.append(serial);
        const qint64 product = row.integer(QStringLiteral("ID_ECF_Produto"));
        if (!found->products.contains(product))
            found->products.append(product);
    }
    return receipts;
}

// The back-office key of a cancelled receipt: empty with no problem when the
// back office never had the receipt.
struct KeyOfReceipt {
    QString key;
    QString problem;
};

// Holds the three back-office updates and the point-of-sale mark as prepared statements reused for
// every receipt.
class CancellationWriter {
public:
    CancellationWriter(store::Connection& backOffice, store::Connection& pointOfSale)
        : backOffice_(backOffice),
          movements_(
              backOffice,
              QStringLiteral("UPDATE Estoque SET Cancelado = 'T' WHERE Tipo = 'Saída' AND Documento = :R "
                             "AND Chave1 = :K")),
          receivables_(
              backOffice,
              QStringLiteral("UPDATE CAReceber SET Cancelado = 'T' WHERE Criador = 'P' AND Documento "
                             "LIKE :Padrao AND Chave = :K")),
          invoicing_(
              backOffice,
              QStringLiteral("UPDATE Faturamento SET Cancelado = 'T' WHERE Pedido = :R AND Chave = :K")),
          mark_(pointOfSale,
                QStringLiteral("UPDATE ECF_Venda_Detalhe SET SincronizacaoCancelado = 'T' WHERE "
                               "ID_ECF_Venda_Cabecalho = :Cabecalho AND ID_ECF_Produto = :Produto")) {}

    // Returns the problem that keeps the receipt pending; empty when carried over.
    QString carryOver(const CancelledReceipt& receipt) {
        const KeyOfReceipt found = keyOf(receipt);
        // Nothing is written for an ambiguous receipt: its items stay unmarked and the next run
        // reads it again.
        if (!found.problem.isEmpty())
            return found.problem;
        // With no key and no problem the back office never had the receipt, so only the
        // point-of-sale items are marked.
        if (!found.key.isEmpty())
            cancelRows(receipt.number(), found.key);
        // The mark takes these items out of pendingCancellationsSql()'s result.
        for (qint64 product : receipt.products)
            mark_.bind(QStringLiteral("Cabecalho"), receipt.header)
                .bind(QStringLiteral("Produto"), product)
                .exec();
        return {};
    }

private:
    void cancelRows(const QString& number, const QString& key) {
        movements_.bind(QStringLiteral("R"), number).bind(QStringLiteral("K"), key).exec();
        // Example: COO 1234 gives "1234 %", which matches receivable documents that start with
        // 1234 and a space but not 12345.
        receivables_.bind(QStringLiteral("Padrao"), QString(number + QStringLiteral(" %")));
        receivables_.bind(QStringLiteral("K"), key).exec();
        invoicing_.bind(QStringLiteral("R"), number).bind(QStringLiteral("K"), key).exec();
    }

    KeyOfReceipt keyOf(const CancelledReceipt& receipt) {
        QSet<QString> recorded;
        // Import records count only when their serial is one of the receipt's printers; the first
        // source that yields any key decides.
        for (const ImportRecord& record : importRecordsOf(backOffice_, receipt.header)) {
            if (receipt.serials.contains(record.serial))
                recorded.insert(record.key);
        }
        if (!recorded.isEmpty())
            return oneKey(recorded, QStringLiteral("registros de importação"));
        // Imported before the record existed. An empty serial tells no
        // printer apart: the back office's own movements may carry it too.
        QSet<QString> byMovements;
        // Movements are searched for each non-empty serial, and the keys found across the
        // receipt's printers are joined.
        for (const QString& serial : receipt.serials) {
            if (!serial.isEmpty())
                byMovements +=
                    keys(QStringLiteral("SELECT DISTINCT Chave1 K FROM Estoque WHERE Tipo = 'Saída' "
                                        "AND Documento = :R AND SERIALECF = :S"),
                         {{QStringLiteral("R"), receipt.number()}, {QStringLiteral("S"), serial}});
        }
        if (!byMovements.isEmpty())
            return oneKey(byMovements, QStringLiteral("movimentos de estoque"));
        QSet<QString> byOwnRows =
            keys(QStringLiteral("SELECT DISTINCT Chave K FROM Faturamento WHERE Pedido = :R"),
                 {{QStringLiteral("R"), receipt.number()}});
        byOwnRows += keys(QStringLiteral("SELECT DISTINCT Chave K FROM CAReceber WHERE Criador = 'P' AND "
                                         "Documento LIKE :Padrao"),
                          {{QStringLiteral("Padrao"), QString(receipt.number() + QStringLiteral(" %"))}});
        // No source holds the receipt: an empty key with no problem.
        if (byOwnRows.isEmpty())
            return {};  // the back office never had it
        return oneKey(byOwnRows, QStringLiteral("faturamento e contas a receber"));
    }

    static KeyOfReceipt oneKey(const QSet<QString>& keys, const QString& source) {
        // Example: keys {"B", "A"} give a problem naming 2 keys as "A, B"; sorting keeps the
        // message the same from run to run.
        if (keys.size() == 1)
            return {*keys.begin(), {}};
        QStringList sorted(keys.begin(), keys.end());
        sorted.sort();
        return {{},
                QStringLiteral("%1 apontam %2 chaves da retaguarda (%3); não se sabe qual é a deste cupom")
                    .arg(source)
                    .arg(sorted.size())
                    .arg(sorted.join(QStringLiteral(", ")))};
    }

    // Prepares a fresh statement on each call; every query passed here names its column K.
    QSet<QString> keys(const QString& sql, const QVariantHash& values) {
        store::Query query(backOffice_, sql);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            query.bind(it.key(), it.value());
        query.exec();
        QSet<QString> found;
        while (query.next())
            found.insert(query.text(QStringLiteral("K")));
        return found;
    }

    store::Connection& backOffice_;
    store::Query movements_;
    store::Query receivables_;
    store::Query invoicing_;
    store::Query mark_;
};

QString failureOf(const CancelledReceipt& receipt, const QString& problem) {
    // Serials are joined with "/", so a receipt seen under two printers lists both.
    return QStringLiteral("cancelamento do cupom %1 da impressora %2 não levado à retaguarda: %3")
        .arg(receipt.number(), receipt.serials.join(QStringLiteral("/")), problem);
}

}  // namespace

// Items of headers with Cupom_Cancelado 'S' whose SincronizacaoCancelado is still NULL, ordered by
// COO, header and item ID.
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
        QStringLiteral("ORDER BY ECF_venda_Detalhe.COO, ECF_Venda_Detalhe.ID_ECF_Venda_Cabecalho, "
                       "ECF_Venda_Detalhe.ID"),
    }
        .join(u'\n');
}

CancellationResult applyCancellations(store::Connection& backOffice, store::Connection& pointOfSale) {
    CancellationResult result;
    const QList<CancelledReceipt> pending = readPending(pointOfSale);
    // Returns before touching the back office when nothing is pending.
    if (pending.isEmpty())
        return result;
    // Read after the pending items: a receipt cancelled and ready meanwhile
    // is seen waiting, never taken for one the back office never had.
    const QSet<qint64> waiting = waitingCancelledReceipts(pointOfSale);
    store::ConnectionUse use(backOffice);
    ensureImportRecord(backOffice);
    CancellationWriter writer(backOffice, pointOfSale);
    for (const CancelledReceipt& receipt : pending) {
        // A receipt in the waiting set is neither carried over nor counted as a failure; its items
        // stay pending.
        if (waiting.contains(receipt.header))
            continue;
        const QString problem = writer.carryOver(receipt);
        // A failing receipt does not stop the others; each problem becomes one failure line.
        if (problem.isEmpty())
            ++result.carriedOver;
        else
            result.failures << failureOf(receipt, problem);
    }
    return result;
}

}  // namespace zelvar::sales

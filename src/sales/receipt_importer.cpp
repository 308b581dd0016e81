#include "sales/receipt_importer.h"

#include <QSet>
#include <QStringList>

#include "sales/imported_receipts.h"
#include "sales/key_counter.h"
#include "sales/receipt_context.h"
#include "store/query.h"
#include "store/transaction.h"

namespace zelvar::sales {

ReceiptImporter::ReceiptImporter(store::Connection& backOffice, store::Connection& pointOfSale,
                                 const QString& ManterOS, const QDate& today)
    : backOffice_(backOffice),
      pointOfSale_(pointOfSale),
      lookups_(backOffice),
      source_(pointOfSale),
      payments_(backOffice, lookups_),
      movements_(backOffice, lookups_),
      cleanup_(backOffice, ManterOS, today) {}

BatchResult ReceiptImporter::importBatch(const QList<Receipt>& receipts) {
    QList<qint64> ids;
    QStringList products;
    for (const Receipt& receipt : receipts) {
        ids << receipt.ID;
        for (const SaleItem& item : receipt.items)
            products << item.Codigo_Interno;
    }
    const QHash<qint64, ReceiptPayments> payments = source_.read(ids);
    lookups_.prefetchProducts(products);
    const QSet<qint64> held = alreadyImported(backOffice_, receipts);
    QList<Receipt> waiting;
    QList<ReceiptPayments> waitingPayments;
    for (qsizetype i = 0; i < receipts.size(); ++i) {
        if (!held.contains(receipts.at(i).ID)) {
            waiting.append(receipts.at(i));
            waitingPayments.append(payments.value(receipts.at(i).ID));
        }
    }
    BatchResult result;
    result.imported = writeBatch(waiting, waitingPayments);
    result.recognised = static_cast<int>(receipts.size() - waiting.size());
    markImported(receipts);
    return result;
}

int ReceiptImporter::writeBatch(const QList<Receipt>& receipts, const QList<ReceiptPayments>& payments) {
    if (receipts.isEmpty())
        return 0;
    try {
        store::Transaction transaction(backOffice_);
        KeyCounter keys(backOffice_);
        for (qsizetype i = 0; i < receipts.size(); ++i)
            writeReceipt(receipts.at(i), payments.at(i), keys);
        payments_.flush();
        movements_.flush();
        cleanup_.sweepOrphanLines();
        keys.store();
        transaction.commit();
    } catch (...) {
        // The rows kept for the batch go with its rolled-back transaction.
        payments_.clear();
        movements_.clear();
        throw;
    }
    return static_cast<int>(receipts.size());
}

void ReceiptImporter::writeReceipt(const Receipt& receipt, const ReceiptPayments& payments,
                                   KeyCounter& keys) {
    ReceiptContext context = resolveContext(receipt, lookups_);
    context.key = keys.take();
    payments_.write(receipt, context, payments);
    for (const SaleItem& item : receipt.items)
        movements_.write(receipt, item, context);
    cleanup_.tidy(context.orderKey);
}

void ReceiptImporter::markImported(const QList<Receipt>& receipts) {
    QStringList markers;
    for (qsizetype i = 0; i < receipts.size(); ++i)
        markers << QStringLiteral(":i%1").arg(i);
    store::Query mark(pointOfSale_,
                      QStringLiteral("UPDATE ECF_Venda_Cabecalho SET Sincronizado = 'T' WHERE ID IN (%1)")
                          .arg(markers.join(QStringLiteral(", "))));
    for (qsizetype i = 0; i < receipts.size(); ++i)
        mark.bind(QStringLiteral("i%1").arg(i), receipts.at(i).ID);
    mark.exec();
}

}  // namespace zelvar::sales

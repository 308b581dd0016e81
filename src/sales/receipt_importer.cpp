#include "sales/receipt_importer.h"

#include <QSet>
#include <QStringList>

#include "sales/key_counter.h"
#include "sales/receipt_context.h"
#include "store/error.h"
#include "store/query.h"
#include "store/transaction.h"

namespace zelvar::sales {

namespace {

// A failure that is the connection's, not the receipts': the step ends at
// once.
bool connectionLost(const store::DbError& error) {
    return error.kind() == store::ErrorKind::Connection;
}

}  // namespace

QString ReceiptFailure::text() const {
    return QStringLiteral("cupom %1 da impressora %2: %3").arg(QString::number(COO), serial, reason);
}

std::optional<QString> refusalOf(const Receipt& receipt) {
    if (!receipt.Data_venda.isValid()) {
        const QString value = receipt.Data_venda_text.trimmed();
        return value.isEmpty() ? QStringLiteral("data de venda vazia ou inválida")
                               : QStringLiteral("data de venda inválida (%1)").arg(value);
    }
    return std::nullopt;
}

ReceiptImporter::ReceiptImporter(store::Connection& backOffice, store::Connection& pointOfSale,
                                 const QString& ManterOS, const QDateTime& now)
    : backOffice_(backOffice),
      pointOfSale_(pointOfSale),
      lookups_(backOffice),
      source_(pointOfSale),
      payments_(backOffice, lookups_),
      movements_(backOffice, lookups_),
      cleanup_(backOffice, ManterOS, now.date()),
      records_(backOffice, now) {}

BatchResult ReceiptImporter::importBatch(const QList<Receipt>& receipts) {
    BatchResult result;
    QList<Receipt> valid;
    QList<qint64> ids;
    QStringList products;
    for (const Receipt& receipt : receipts) {
        if (const std::optional<QString> refusal = refusalOf(receipt)) {
            result.failures.append({receipt.COO, receipt.serial(), *refusal});
            continue;
        }
        valid.append(receipt);
        ids << receipt.ID;
        for (const SaleItem& item : receipt.items)
            products << item.Codigo_Interno;
    }
    if (valid.isEmpty())
        return result;
    const QHash<qint64, ReceiptPayments> payments = source_.read(ids);
    lookups_.prefetchProducts(products);
    QList<Receipt> done;
    bool started = false;
    try {
        add(result, writeBatch(valid, payments, started));
        done = valid;
    } catch (const store::DbError& error) {
        // Without the key counter's lock no receipt was tried: the back
        // office is busy or gone, and trying each receipt would only wait again.
        if (!started || connectionLost(error))
            throw;
        done = importOneByOne(valid, payments, result);
    }
    markImported(done);
    return result;
}

// One receipt the back office refuses must not hold back the others.
QList<Receipt> ReceiptImporter::importOneByOne(const QList<Receipt>& receipts,
                                               const QHash<qint64, ReceiptPayments>& payments,
                                               BatchResult& result) {
    QList<Receipt> done;
    for (const Receipt& receipt : receipts) {
        bool started = false;
        try {
            add(result, writeBatch({receipt}, payments, started));
            done.append(receipt);
        } catch (const store::DbError& error) {
            if (!started || connectionLost(error))
                throw;
            result.failures.append({receipt.COO, receipt.serial(), error.message()});
        }
    }
    return done;
}

void ReceiptImporter::add(BatchResult& result, const Written& written) {
    result.imported += written.imported;
    result.recognised += written.recognised;
}

ReceiptImporter::Written ReceiptImporter::writeBatch(const QList<Receipt>& receipts,
                                                     const QHash<qint64, ReceiptPayments>& payments,
                                                     bool& started) {
    Written written;
    try {
        store::Transaction transaction(backOffice_);
        KeyCounter keys(backOffice_);  // locks the counter: first in the transaction
        started = true;
        const QSet<qint64> held = alreadyImported(backOffice_, receipts);
        prefetchOrders(receipts, held);
        for (const Receipt& receipt : receipts) {
            if (held.contains(receipt.ID)) {
                ++written.recognised;
                continue;
            }
            writeReceipt(receipt, payments.value(receipt.ID), keys);
            ++written.imported;
        }
        if (written.imported > 0) {
            payments_.flush();
            movements_.flush();
            records_.flush();
            cleanup_.flush();
            cleanup_.sweepOrphanLines();
            keys.store();
        }
        transaction.commit();
        lookups_.forgetOrders();
    } catch (...) {
        // The rows kept for the batch go with its rolled-back transaction.
        clearKeptRows();
        throw;
    }
    return written;
}

// The orders behind the batch's pre-sales, read in one go inside the
// transaction, as each receipt's own look-up would read them.
void ReceiptImporter::prefetchOrders(const QList<Receipt>& receipts, const QSet<qint64>& held) {
    QList<std::pair<qint64, QString>> preSales;
    for (const Receipt& receipt : receipts) {
        if (receipt.ID_ECF_Pre_Venda_Cabecalho > 0 && !held.contains(receipt.ID))
            preSales.append({receipt.ID_ECF_Pre_Venda_Cabecalho, receipt.PreVendaDorvak});
    }
    lookups_.prefetchOrders(preSales);
}

// A receipt's order look-up sees the orders the batch's earlier receipts
// removed: when the prefetch holds nothing for its pre-sale, or saw an order
// that may be among those gathered for removal, the removals go first and
// the orders are read again.
void ReceiptImporter::settleOrder(const Receipt& receipt) {
    if (receipt.ID_ECF_Pre_Venda_Cabecalho <= 0)
        return;
    const std::optional<QStringList> seen =
        lookups_.prefetchedOrderKeys(receipt.ID_ECF_Pre_Venda_Cabecalho, receipt.PreVendaDorvak);
    if (seen && !cleanup_.mayRemoveAnyOf(*seen))
        return;
    cleanup_.flush();
    lookups_.forgetOrders();
}

void ReceiptImporter::writeReceipt(const Receipt& receipt, const ReceiptPayments& payments,
                                   KeyCounter& keys) {
    settleOrder(receipt);
    ReceiptContext context = resolveContext(receipt, lookups_);
    context.key = keys.take();
    payments_.write(receipt, context, payments);
    for (const SaleItem& item : receipt.items)
        movements_.write(receipt, item, context);
    cleanup_.tidy(receipt.ID_ECF_Pre_Venda_Cabecalho, context.orderKey);
    records_.write(receipt, context.key);
}

void ReceiptImporter::clearKeptRows() {
    payments_.clear();
    movements_.clear();
    records_.clear();
    cleanup_.clear();
    lookups_.forgetOrders();
}

void ReceiptImporter::markImported(const QList<Receipt>& receipts) {
    if (receipts.isEmpty())
        return;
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

#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "sales/back_office_lookups.h"
#include "sales/imported_receipts.h"
#include "sales/order_cleanup.h"
#include "sales/payments.h"
#include "sales/receipt.h"
#include "sales/stock_movements.h"
#include "store/connection.h"

namespace zelvar::sales {

class KeyCounter;

// A receipt the import could not take this run, and why.
struct ReceiptFailure {
    qint64 COO = 0;
    QString serial;
    QString reason;

    QString text() const;  // "cupom 1001 da impressora BE0002: ..."
};

// What one batch of receipts came to.
struct BatchResult {
    int imported = 0;                // receipts written into the back office now
    int recognised = 0;              // receipts the back office already held: only marked
    QList<ReceiptFailure> failures;  // receipts left waiting
};

// Why the receipt cannot be imported as it stands; nullopt when it can.
std::optional<QString> refusalOf(const Receipt& receipt);

// Imports waiting receipts into the back office, a batch at a time.
//
// A batch is atomic in the back office: its keys (Numeracao), invoicing rows,
// receivables, stock movements, order clean-up and import records
// (imported_receipts.h) are written in one back-office transaction, which
// first locks the key counter and then looks for the batch's records, so
// that a second importer at the same moment imports nothing twice. Only after
// the commit are its receipts marked at the point of sale, by header ID, in
// one statement. A failure before the commit leaves nothing of the batch in
// the back office and its receipts unmarked; a failure after it leaves them
// written and unmarked, and the next run finds their records and only marks
// them. Either way each receipt ends up imported exactly once.
//
// A receipt without a valid sale date is refused. When a batch fails, once
// its transaction holds the key counter, for any reason but a lost connection,
// its receipts are tried again one per transaction: the good ones are imported
// and marked, the failing ones left waiting and reported in the result.
class ReceiptImporter {
public:
    // backOffice is Confeccao, pointOfSale PAF2; now dates the order
    // clean-up and the import records. The record table must exist
    // (ensureImportRecord). Throws store::DbError.
    ReceiptImporter(store::Connection& backOffice, store::Connection& pointOfSale, const QString& ManterOS,
                    const QDateTime& now);

    // Imports the receipts (in their order, keys taken in that order) and marks
    // them. Throws store::DbError(Connection) at a lost connection, and any
    // error of the reads and of the marks, leaving the batch as the class
    // comment says.
    BatchResult importBatch(const QList<Receipt>& receipts);

private:
    struct Written {
        int imported = 0;
        int recognised = 0;
    };
    // started tells whether the transaction got as far as the key counter's
    // lock, that is, whether a failure can be the receipts' own.
    Written writeBatch(const QList<Receipt>& receipts, const QHash<qint64, ReceiptPayments>& payments,
                       bool& started);
    // Writes each receipt in a transaction of its own; returns those written
    // or found written, and adds the others to the result's failures.
    QList<Receipt> importOneByOne(const QList<Receipt>& receipts,
                                  const QHash<qint64, ReceiptPayments>& payments, BatchResult& result);
    static void add(BatchResult& result, const Written& written);
    void prefetchOrders(const QList<Receipt>& receipts, const QSet<qint64>& held);
    void settleOrder(const Receipt& receipt);
    void writeReceipt(const Receipt& receipt, const ReceiptPayments& payments, KeyCounter& keys);
    void clearKeptRows();
    void markImported(const QList<Receipt>& receipts);

    store::Connection& backOffice_;
    store::Connection& pointOfSale_;
    BackOfficeLookups lookups_;
    PaymentSource source_;
    PaymentWriter payments_;
    StockMovementWriter movements_;
    OrderCleanup cleanup_;
    ImportRecordWriter records_;
};

}  // namespace zelvar::sales

#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "sales/back_office_lookups.h"
#include "sales/order_cleanup.h"
#include "sales/payments.h"
#include "sales/receipt.h"
#include "sales/stock_movements.h"
#include "store/connection.h"

namespace zelvar::sales {

class KeyCounter;

// What one batch of receipts came to.
struct BatchResult {
    int imported = 0;    // receipts written into the back office now
    int recognised = 0;  // receipts the back office already held: only marked
};

// Imports waiting receipts into the back office, a batch at a time.
//
// A batch is atomic in the back office: its keys (Numeracao), invoicing rows,
// receivables, stock movements and order clean-up are written in one
// back-office transaction. Only after its commit are its receipts marked at
// the point of sale, by header ID, in one statement. A failure before the
// commit leaves nothing of the batch in the back office and its receipts
// unmarked; a failure after it leaves them written and unmarked, and the next
// run recognises them by their stock movements (alreadyImported()) and only
// marks them. Either way each receipt ends up imported exactly once.
class ReceiptImporter {
public:
    // backOffice is Confeccao, pointOfSale PAF2; today dates the order
    // clean-up. Throws store::DbError.
    ReceiptImporter(store::Connection& backOffice, store::Connection& pointOfSale, const QString& ManterOS,
                    const QDate& today);

    // Imports the receipts (in their order, keys taken in that order) and marks
    // them. Throws store::DbError, leaving the batch as the class comment says.
    BatchResult importBatch(const QList<Receipt>& receipts);

private:
    int writeBatch(const QList<Receipt>& receipts, const QList<ReceiptPayments>& payments);
    void writeReceipt(const Receipt& receipt, const ReceiptPayments& payments, KeyCounter& keys);
    void markImported(const QList<Receipt>& receipts);

    store::Connection& backOffice_;
    store::Connection& pointOfSale_;
    BackOfficeLookups lookups_;
    PaymentSource source_;
    PaymentWriter payments_;
    StockMovementWriter movements_;
    OrderCleanup cleanup_;
};

}  // namespace zelvar::sales

#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "sales/receipt.h"
#include "store/connection.h"

namespace zelvar::sales {

// The text of the sales selection QVendasPAF: one row per sold, non-cancelled,
// priced item of every receipt waiting for import (header not yet marked, with
// payment totals or cancelled), ordered by COO, then header ID, then item.
// Each sale item comes once, even when its pre-sale holds two lines of the
// same product (the lot is read by a subquery, not by a join).
QString waitingReceiptsSql();

// Runs the selection on the point-of-sale connection (PAF2) and groups its rows
// into receipts by header ID, in the order returned. Throws store::DbError.
QList<Receipt> readWaitingReceipts(store::Connection& pointOfSale);

// The header IDs of the cancelled receipts that the selection still holds:
// not yet imported (their import failed, or they arrived after the import
// read the selection). Throws store::DbError.
QSet<qint64> waitingCancelledReceipts(store::Connection& pointOfSale);

// A receipt waiting for import, as its header names it.
struct WaitingHeader {
    qint64 id = 0;
    qint64 coo = 0;
};

// The headers of the receipts the next import selects, in COO order.
// Throws store::DbError.
QList<WaitingHeader> waitingReceiptHeaders(store::Connection& pointOfSale);

}  // namespace zelvar::sales

#pragma once

#include "sales/back_office_lookups.h"
#include "sales/receipt.h"
#include "store/batch_insert.h"
#include "store/connection.h"

namespace zelvar::sales {

// The unit price written for an item: with a final value, the receipt's
// discount or surcharge spread over the items in proportion to their value
// (90 over 50 + 50 gives 45 and 45); with a final value of 0, the unit price
// scaled by what was paid over the items' total; the unit price itself when
// the figures it would divide by are 0. Floating-point, never rounded. An
// item of quantity 0 takes the unit price with the spread applied, never a
// price of 0 / 0.
double itemPrice(const Receipt& receipt, const SaleItem& item);

// The description as a stock movement keeps it: without double quotes,
// single quotes and backquotes.
QString movementDescription(const QString& description);
// The reference as a stock movement keeps it: without single and double quotes.
QString movementReference(const QString& reference);

// Turns sale items into outgoing stock movements (Estoque, Tipo 'Saída'), kept
// in memory until flush(), which bulk-loads them where the engine and
// connection allow: quantity negated, the price of itemPrice(), the
// product's cost, reference, tax situation and commission, the receipt's
// client, operator, sellers, counters and printer.
class StockMovementWriter {
public:
    // Throws store::DbError when the table cannot be read.
    StockMovementWriter(store::Connection& backOffice, BackOfficeLookups& lookups);

    // Writes the item's movement. A product commission above 0 becomes the
    // receipt's commission, for this item and the receipt's following items.
    void write(const Receipt& receipt, const SaleItem& item, ReceiptContext& context);
    void flush() { movements_.flush(); }
    void clear() { movements_.clear(); }

private:
    BackOfficeLookups& lookups_;
    store::BatchInsert movements_;
};

}  // namespace zelvar::sales

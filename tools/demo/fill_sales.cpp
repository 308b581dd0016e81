/*
 * Generates the point of sale receipts and the back office's record of the receipts already
 * imported. receiptAt builds a receipt from its index alone. The first receiptsImported() indices
 * are imported receipts and the rest are waiting. Early waiting receipts copy a pre-sale order's
 * client and lines, and the others get loose items from looseItems. sales writes every receipt to
 * the point of sale in one transaction, then writes the imported ones again to the back office in
 * a second transaction, each paired with importKey.
 */
#include <cmath>

#include "demo/fill.h"
#include "demo/row_writer.h"
#include "demo/sales_writers.h"
#include "store/transaction.h"

namespace zelvar::demo::fill {

namespace {

// Items of a receipt that was not called up from a pre-sale.
QList<OrderLine> looseItems(const Plan& plan, int receipt) {
    // The dice is keyed by the receipt index, and it picks 1 to 4 distinct mirrored products.
    Dice dice = diceFor(plan, Kind::Receipt, receipt);
    QList<OrderLine> items;
    QList<int> used;
    const int count = dice.between(1, 4);
    for (int n = 0; n < count; ++n) {
        int index = dice.between(0, plan.mirroredProducts() - 1);
        // Walks forward, wrapping at mirroredProducts(), until it reaches a product with a
        // positive sale price that is not already on this receipt.
        while (productAt(plan, index).salePrice() <= 0 || used.contains(index))
            index = (index + 1) % plan.mirroredProducts();
        used << index;
        OrderLine line;
        line.product = index;
        // Products sold by KG get a fixed 1.5. Others get a whole quantity from between(1, 3).
        line.quantity = productAt(plan, index).unit == u"KG" ? 1.5 : dice.between(1, 3);
        line.price = productAt(plan, index).salePrice();
        items << line;
    }
    return items;
}

}  // namespace

ReceiptSpec receiptAt(const Plan& plan, int receipt) {
    ReceiptSpec r;
    r.id = receipt + 1;
    r.coo = 4500 + r.id;
    r.ccf = 300 + r.id;
    r.movement = 1 + receipt % movements;
    r.employee = 1 + receipt % employees;
    // waiting is negative for imported receipts. With 5 imported, receipt 3 has waiting -2 and
    // receipt 7 has waiting 2.
    const int waiting = receipt - plan.receiptsImported();
    r.imported = waiting < 0;
    const int mirrored = plan.mirroredClients();
    // Only waiting indices below preSaleOrders() - 1 call up the order with the same index, so no
    // receipt here calls up the last order.
    if (!r.imported && waiting < plan.preSaleOrders() - 1) {
        const OrderSpec order = orderAt(plan, waiting);
        r.preSale = orderNumber(waiting);
        r.client = order.client + 1;
        r.items = order.lines;
        for (OrderLine& line : r.items)
            line.quantity = std::abs(line.quantity);
    } else {
        const int pick = std::max(waiting, receipt);
        if (pick % 2)
            r.preSale = 0;
        // Client choice by pick % 3: 1 gives a mirrored client (pick 4 gives 4 % mirrored + 1), 2
        // gives the walk-in client, and 0 keeps the default.
        if (pick % 3 == 1)
            r.client = pick % mirrored + 1;
        else if (pick % 3 == 2)
            r.client = mirrored + 1;  // the walk-in client: a name, no code
        r.items = looseItems(plan, receipt);
    }
    // Imported receipt 0 is 10 days old and receipt 3 is 7 days old. Waiting receipts are 0 to 2
    // days old. The hour runs from 9 to 17.
    const int days = r.imported ? 10 - receipt : waiting % 3;
    r.sold = QDateTime(plan.now.date().addDays(-days), QTime(9 + receipt % 9, receipt % 60, (receipt * 7) % 60));
    r.cancelled = waiting == plan.scale.receipts - 1;
    r.cancelledItem = waiting == plan.scale.receipts - 2;
    r.payment = r.imported ? (receipt == 0 ? 0 : 2) : waiting % 5;
    // For imported receipts waiting is negative, so C++'s % yields 0 or a negative number. Neither
    // discount nor surcharge then applies to them.
    if (waiting % 4 == 1)
        r.discount = cents(r.gross() * 0.1);
    if (waiting % 4 == 3)
        r.surcharge = 2.5;
    return r;
}

// Rounds once through cents after summing quantity times price. A receipt with no items gives
// cents(0).
double ReceiptSpec::gross() const {
    double sum = 0;
    for (const OrderLine& line : items)
        sum += line.quantity * line.price;
    return cents(sum);
}

// For example, gross 40.00 with a 4.00 discount and no surcharge gives cents(36.0).
double ReceiptSpec::finalValue() const { return cents(gross() - discount + surcharge); }

void sales(const Target& target, const Plan& plan) {
    const int count = plan.receiptsImported() + plan.scale.receipts;
    {
        // The inner block closes the point of sale transaction and writer before the back office
        // transaction opens. flush is called before commit so that rows the writer still holds go
        // in with this transaction.
        store::Transaction transaction(target.pointOfSale);
        ReceiptWriter writer(target.pointOfSale, plan);
        for (int receipt = 0; receipt < count; ++receipt)
            writer.write(receiptAt(plan, receipt));
        writer.flush();
        transaction.commit();
    }
    store::Transaction transaction(target.backOffice);
    ImportedWriter imported(target.backOffice, plan);
    for (int receipt = 0; receipt < plan.receiptsImported(); ++receipt)
        imported.write(receiptAt(plan, receipt), importKey(plan, receipt));
    imported.flush();
    transaction.commit();
}

QString importKey(const Plan& plan, int receipt) {
    // The key is stockMovements / 3 + 2 + receipt, zero-padded like stock Chave1. With 300
    // movements the highest stock key is 000100, and receipt 0 gets 000102.
    return QStringLiteral("%1").arg(plan.scale.stockMovements / 3 + 2 + receipt, 6, 10, QChar(u'0'));
}

}  // namespace zelvar::demo::fill

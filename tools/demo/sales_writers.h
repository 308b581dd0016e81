#pragma once

#include "demo/fill.h"
#include "demo/row_writer.h"

namespace zelvar::demo::fill {

// A point-of-sale receipt as the generator describes receipt number index
// (the receipts imported before come first).
struct ReceiptSpec {
    int id = 0;
    int coo = 0;
    int ccf = 0;
    int movement = 1;
    int employee = 1;
    bool imported = false;       // Sincronizado "T": the back office has it
    bool cancelled = false;      // Cupom_Cancelado "S"
    bool cancelledItem = false;  // one more item, cancelled at the register
    QVariant preSale;            // null, 0, or the pre-sale it was called up from
    QVariant client;             // the point of sale's client ID, or null
    QList<OrderLine> items;      // positive quantities
    QDateTime sold;
    int payment = 0;  // 0 cash with change, 1 cheque, 2 card, 3 instalments, 4 cash and card
    double discount = 0;
    double surcharge = 0;

    double gross() const;
    double finalValue() const;
};

ReceiptSpec receiptAt(const Plan& plan, int receipt);

// Writes receipts into the point of sale: header, items, payment totals and
// instalments, their rows numbered after those the tables hold. The caller
// owns the transaction; flush() before committing.
class ReceiptWriter {
public:
    ReceiptWriter(store::Connection& db, const Plan& plan);
    void write(const ReceiptSpec& receipt);
    void flush();

private:
    void writeItems(const ReceiptSpec& receipt);
    double writePayments(const ReceiptSpec& receipt);  // returns the change
    void writeInstalments(const ReceiptSpec& receipt);
    void total(const ReceiptSpec& receipt, int type, double value);

    const Plan* plan_;
    RowWriter headers_;
    RowWriter items_;
    RowWriter totals_;
    RowWriter accounts_;
    RowWriter instalments_;
    int nextItem_;
    int nextTotal_;
    int nextAccount_;
    int nextInstalment_;
};

// Writes into the back office what the sales import left of the receipts
// imported before: stock movements, invoicing rows and a receivable.
class ImportedWriter {
public:
    ImportedWriter(store::Connection& db, const Plan& plan);
    void write(const ReceiptSpec& receipt, const QString& key);
    void flush();

private:
    const Plan* plan_;
    RowWriter stock_;
    RowWriter invoicing_;
    RowWriter receivables_;
};

}  // namespace zelvar::demo::fill

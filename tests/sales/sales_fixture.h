#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "store/record.h"
#include "store/table.h"
#include "support/step_harness.h"

namespace zelvar::sales::testing {

using test::insert;
using test::rows;

// A sale item of a fixture receipt.
struct ItemSpec {
    int product = 101;  // point-of-sale product ID (101 P1, 102 P2, 103 P3, 104 unknown to the back office)
    double quantity = 1;
    double price = 50;
    QString cancelled = QStringLiteral("N");
    double icms = 18;
    double discountRate = 0;
};

struct PaymentSpec {
    int type =
        1;  // 1 cash, 2 cheque, 3 card "03" (term 30), 4 instalments "04", 5 card "05" (no collector row)
    double value = 0;
};

struct InstalmentSpec {
    QVariant due;     // QDate or null
    QVariant number;  // int or null
    double value = 0;
};

// A point-of-sale receipt of a fixture: header, items, payment totals and
// instalments.
struct ReceiptSpec {
    int coo = 1000;
    int ccf = 57;
    QString serial = QStringLiteral("BE0001");
    QDate sold{2026, 3, 10};
    QString time = QStringLiteral("14:03:22");
    QVariant client{};   // point-of-sale client ID (1 with RG, 2 with a name only) or null
    QVariant preSale{};  // the pre-sale number, or null
    int employee = 1;    // 1 Telefone "07", 2 "12345", 3 "123"
    bool cancelled = false;
    std::optional<double> finalValue{};  // default: the items' total
    double change = 0;
    QList<ItemSpec> items{ItemSpec{}};
    QList<PaymentSpec> payments{PaymentSpec{1, 50}};
    QList<InstalmentSpec> instalments{};
};

// An order line of the back office.
struct OrderLineSpec {
    int key = 0;  // Chave2
    QString seller{};
    double commission = 0;
    double secondCommission = 0;
    QString kind = QStringLiteral("Saída2");
};

// Fresh installation databases of one engine with the columns start-up adds
// and a small set of master data (see the .cpp), a clock standing at
// 12/03/2026 09:00 and helpers to add receipts, pre-sales and orders, run the
// sales step and read rows back.
class SalesTest : public test::StepTest {
public:
    SalesTest();

    // Starts again from fresh databases with the master data only.
    void reset();

    // Runs the sales step as the cycle does; throws what the step throws.
    void runStep(int receiptsPerTransaction = 100);
    using StepTest::runStep;

    // Adds a receipt; returns its header ID.
    int addReceipt(const ReceiptSpec& receipt);
    // Adds a counter pre-sale: header ID number, its order key in
    // PreVendaDorvak (or null), one line per (product, lot).
    void addPreSale(int number, const QVariant& orderKey, const QList<std::pair<int, QVariant>>& lines);
    // Adds a back-office order with its lines, a CARPedidos row and a PDV row
    // dated today and one dated the day before.
    void addOrder(const QString& key, const QString& document, const QString& seller,
                  const QList<OrderLineSpec>& lines);

    // The stock movements of receipt coo, in insertion order.
    QList<store::Record> movements(int coo);
    QList<store::Record> invoicing(int coo);
    QList<store::Record> receivables(int coo);
    // The items of a receipt header, with SincronizacaoCancelado, by ID.
    QList<store::Record> itemsOf(int headerId);
    QString numeracao();
    // The back-office rows of one receipt as sorted text, without Cancelado
    // (set later by the cancellations) and the engine-numbered key.
    QStringList receiptRows(int coo);
    // Every row the step writes, and every row of more tables, as sorted
    // text "table:values"; CAReceber without its engine-numbered key.
    QStringList snapshot(const QList<std::pair<store::Connection*, const char*>>& more = {});
    // A row's values joined by '|', without the columns named.
    static QString rowText(const store::Record& row, const QStringList& without);
    // Sincronizado of the receipt header.
    QVariant mark(int headerId);
    // Sincronizado of the receipt header with that COO.
    QVariant receiptMark(int coo);

    // The clock's day.
    QDate today{2026, 3, 12};

private:
    void seedPointOfSale();
    void seedBackOffice();
    void addItems(const ReceiptSpec& receipt, int header);
    void addPayments(const ReceiptSpec& receipt, int header);

    int nextHeader_ = 1;
    int nextItem_ = 1;
    int nextTotal_ = 1;
    int nextAccount_ = 1;
    int nextInstalment_ = 1;
    int nextPreSaleLine_ = 1;
};

}  // namespace zelvar::sales::testing

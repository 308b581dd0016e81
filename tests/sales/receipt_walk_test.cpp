/*
 * Follows the sales step across whole receipts: which waiting receipts it picks, how it numbers
 * them with six-digit keys from the back office's Numeracao counter, and when it marks the
 * point-of-sale header. Tests seed receipts, pre-sales and orders through the SalesTest fixture
 * and run the step. They then inspect Estoque, Faturamento and CAReceber by receipt number, along
 * with the counter and the header's Sincronizado mark. A second fixture, ReceiptContexts, checks
 * how the seller, commission and client code are chosen with and without a pre-sale and its order.
 * One test drives the step through app::Cycle to see how the sales button reacts to a failed run
 * and then a successful one.
 */
#include <memory>

#include "app/app_state.h"
#include "app/cycle.h"
#include "sales/sales_step.h"
#include "sales_fixture.h"
#include "store/error.h"

namespace zelvar::sales::testing {
namespace {

using ReceiptWalk = SalesTest;

QString t(const char* text) {
    return QString::fromUtf8(text);
}

// With nothing waiting, the counter stays at the seeded 000041, so keys are only taken when a
// receipt is written.
TEST_P(ReceiptWalk, NoWaitingReceiptWritesNothingAndTakesNoKey) {
    runStep();
    EXPECT_TRUE(rows(db().confeccao, t("SELECT * FROM Estoque")).isEmpty());
    EXPECT_TRUE(rows(db().confeccao, t("SELECT * FROM Faturamento")).isEmpty());
    EXPECT_EQ(numeracao(), t("000041"));
}

// All three items share the key 000042, which is the seeded 000041 plus one, and the counter ends
// on that key.
TEST_P(ReceiptWalk, AReceiptOfThreeItemsTakesOneKeyAndIsMarked) {
    ReceiptSpec r;
    r.items = {ItemSpec{101, 1, 10}, ItemSpec{102, 1, 20}, ItemSpec{103, 1, 30}};
    r.payments = {{1, 60}};
    const int id = addReceipt(r);
    runStep();
    const QList<store::Record> stock = movements(1000);
    ASSERT_EQ(stock.size(), 3);
    for (const store::Record& row : stock)
        EXPECT_EQ(row.text(t("Chave1")), t("000042"));
    EXPECT_EQ(invoicing(1000).value(0).text(t("Chave")), t("000042"));
    EXPECT_EQ(numeracao(), t("000042"));
    EXPECT_EQ(mark(id).toString(), t("T"));
}

// The receipts are inserted out of order, yet keys follow ascending COO: 1001 gets 000042 and 1003
// gets 000044. This holds even though a limit of two receipts per transaction spreads the three
// receipts over two transactions.
TEST_P(ReceiptWalk, KeysFollowTheReceiptNumbersAcrossTransactions) {
    for (int coo : {1003, 1001, 1002})
        addReceipt(ReceiptSpec{.coo = coo});
    runStep(2);
    EXPECT_EQ(movements(1001).value(0).text(t("Chave1")), t("000042"));
    EXPECT_EQ(movements(1002).value(0).text(t("Chave1")), t("000043"));
    EXPECT_EQ(movements(1003).value(0).text(t("Chave1")), t("000044"));
    EXPECT_EQ(numeracao(), t("000044"));
}

// With the counter row deleted, numbering starts from 000001, and the step leaves a single row
// holding that key.
TEST_P(ReceiptWalk, AnEmptyKeyCounterStartsAt000001) {
    rows(db().confeccao, t("DELETE FROM Numeracao"));
    addReceipt(ReceiptSpec{});
    runStep();
    EXPECT_EQ(movements(1000).value(0).text(t("Chave1")), t("000001"));
    EXPECT_EQ(numeracao(), t("000001"));
}

// From 999999 the next key would need seven digits, so the step throws store::DbError naming that
// value. Nothing is written, the counter keeps its value and the receipt stays unmarked.
TEST_P(ReceiptWalk, AKeyPastSixDigitsIsRefusedAndNothingIsWritten) {
    rows(db().confeccao, t("UPDATE Numeracao SET Chave = '999999'"));
    const int id = addReceipt(ReceiptSpec{});
    try {
        runStep();
        FAIL() << "the step took a key past 999999";
    } catch (const store::DbError& e) {
        EXPECT_TRUE(e.message().contains(t("999999"))) << e.message().toStdString();
    }
    EXPECT_TRUE(rows(db().confeccao, t("SELECT * FROM Estoque")).isEmpty());
    EXPECT_TRUE(rows(db().confeccao, t("SELECT * FROM Faturamento")).isEmpty());
    EXPECT_EQ(numeracao(), t("999999"));
    EXPECT_TRUE(mark(id).isNull());
}

// Uses the same overflow, but runs it through app::Cycle with its own AppState pointed at the
// test's back-office connection.
TEST_P(ReceiptWalk, AFailedRunLeavesTheSalesButtonEnabledAndTheBusyFlagClear) {
    rows(db().confeccao, t("UPDATE Numeracao SET Chave = '999999'"));
    const int id = addReceipt(ReceiptSpec{});
    app::AppState state{db().confeccao.aliasFile()};
    state.databases.confeccao.setAlias(db().confeccao.alias());
    state.databases.confeccao.setDriver(db().confeccao.driver());
    state.databases.confeccao.setParams(db().confeccao.params());
    // This fixed clock time is what the button caption shows after a successful run.
    clock.set(QDateTime(QDate(2026, 3, 12), QTime(12, 0)));
    app::Cycle cycle(state, clock);
    cycle.setStep(app::StepId::Vendas, std::make_unique<SalesStep>());
    // The failed click returns false, leaves the button enabled with its plain caption, and clears
    // the Sincronizando flag so that a retry can start.
    EXPECT_FALSE(cycle.click(app::StepId::Vendas));
    EXPECT_TRUE(cycle.isEnabled(app::StepId::Vendas));
    EXPECT_FALSE(state.Sincronizando);
    EXPECT_EQ(cycle.caption(app::StepId::Vendas), t("Vendas"));
    // Resetting the counter lets the retry succeed. The caption then shows the clock's day/month
    // and time, 12/03 12:00, and the receipt is marked T.
    rows(db().confeccao, t("UPDATE Numeracao SET Chave = '000041'"));
    EXPECT_TRUE(cycle.click(app::StepId::Vendas));
    EXPECT_EQ(cycle.caption(app::StepId::Vendas), t("Vendas (12/03 12:00)"));
    EXPECT_EQ(mark(id).toString(), t("T"));
}

// Imported receipts are marked, so the second run picks nothing up. The counts stay at two
// movements, two bills and one receivable from the card payment, and the counter only advanced
// twice, to 000043.
TEST_P(ReceiptWalk, ASecondRunImportsNothing) {
    addReceipt(ReceiptSpec{.coo = 1000});
    addReceipt(ReceiptSpec{.coo = 1001, .payments = {{3, 50}}});
    runStep();
    runStep();
    EXPECT_EQ(rows(db().confeccao, t("SELECT * FROM Estoque")).size(), 2);
    EXPECT_EQ(rows(db().confeccao, t("SELECT * FROM Faturamento")).size(), 2);
    EXPECT_EQ(rows(db().confeccao, t("SELECT * FROM CAReceber")).size(), 1);
    EXPECT_EQ(numeracao(), t("000043"));
}

// Both receipts share COO 1000 but have different serials. The one with an empty payment list is
// skipped, left unmarked, and writes no movement.
TEST_P(ReceiptWalk, AReceiptWithoutPaymentsWaitsUnmarked) {
    const int ready = addReceipt(ReceiptSpec{.coo = 1000, .serial = t("A")});
    const int waiting = addReceipt(ReceiptSpec{.coo = 1000, .serial = t("B"), .payments = {}});
    runStep();
    EXPECT_EQ(mark(ready).toString(), t("T"));
    EXPECT_TRUE(mark(waiting).isNull()) << "a receipt not yet ready is never marked";
    ASSERT_EQ(movements(1000).size(), 1);
    EXPECT_EQ(movements(1000).first().text(t("SERIALECF")), t("A"));
}

// A cancelled item (S) and an item priced at 0 are both skipped. With nothing left to import, no
// key is taken and the receipt stays unmarked.
TEST_P(ReceiptWalk, AReceiptWithoutAnImportableItemIsLeftAlone) {
    const int id = addReceipt(ReceiptSpec{.items = {ItemSpec{101, 1, 50, t("S")}, ItemSpec{102, 1, 0}}});
    runStep();
    EXPECT_TRUE(movements(1000).isEmpty());
    EXPECT_TRUE(invoicing(1000).isEmpty());
    EXPECT_TRUE(mark(id).isNull());
    EXPECT_EQ(numeracao(), t("000041"));
}

// COO alone does not identify a receipt: the serial tells them apart. Each receipt takes its own
// key in insertion order, and each printer's payments reach invoicing.
TEST_P(ReceiptWalk, TwoPrintersWithTheSameNumberGiveTwoReceipts) {
    const int a = addReceipt(ReceiptSpec{.coo = 1000, .serial = t("PRINTER-A"), .payments = {{1, 50}}});
    const int b = addReceipt(ReceiptSpec{
        .coo = 1000, .serial = t("PRINTER-B"), .items = {ItemSpec{102, 1, 70}}, .payments = {{2, 70}}});
    runStep();
    const QList<store::Record> stock = movements(1000);
    ASSERT_EQ(stock.size(), 2);
    EXPECT_EQ(stock.at(0).text(t("SERIALECF")), t("PRINTER-A"));
    EXPECT_EQ(stock.at(0).text(t("Chave1")), t("000042"));
    EXPECT_EQ(stock.at(1).text(t("SERIALECF")), t("PRINTER-B"));
    EXPECT_EQ(stock.at(1).text(t("Chave1")), t("000043"));
    const QList<store::Record> rowsOf = invoicing(1000);
    ASSERT_EQ(rowsOf.size(), 2) << "the second printer's payments are imported too";
    EXPECT_EQ(rowsOf.at(0).number(t("Dinheiro")), 50);
    EXPECT_EQ(rowsOf.at(1).number(t("Cheque")), 70);
    EXPECT_EQ(mark(a).toString(), t("T"));
    EXPECT_EQ(mark(b).toString(), t("T"));
}

// Product 101 appears on two pre-sale lines but on only one sale item, with quantity 2. Movements
// follow sale items, so there are two rows. P1's movement gets a lot from the pre-sale, while P2's
// line has none, so its Lote stays null.
TEST_P(ReceiptWalk, APreSaleWithTwoLinesOfOneProductGivesOneMovementPerSaleItem) {
    addPreSale(43, QVariant(), {{101, t("L1")}, {101, t("L2")}, {102, QVariant()}});
    addReceipt(ReceiptSpec{
        .preSale = 43, .items = {ItemSpec{101, 2, 25}, ItemSpec{102, 1, 30}}, .payments = {{1, 80}}});
    runStep();
    const QList<store::Record> stock = movements(1000);
    ASSERT_EQ(stock.size(), 2);
    EXPECT_EQ(stock.at(0).text(t("Produto")), t("P1"));
    EXPECT_FALSE(stock.at(0).isNull(t("Lote")));
    EXPECT_TRUE(stock.at(1).isNull(t("Lote")));
}

// One row of the context table: what the receipt is seeded with and what the step must write for
// it.
struct ContextCase {
    const char* name;
    // Point-of-sale employee ID; that employee's Telefone feeds the seller code.
    int employee;
    // Point-of-sale client ID, or null for a receipt without a client.
    QVariant client;
    // Product of the receipt's only item, which is the commission fall-back when the seller has no
    // row.
    int firstProduct;
    // Expected Vendedor on the invoicing row.
    const char* seller;
    // Expected ComissVendedor on the invoicing row.
    double commission;
    QVariant clientCode;  // of the receivable; null without a client name
};

// A distinct fixture name so these tests get their own instantiation over the back offices.
class ReceiptContexts : public SalesTest {};

// Without a pre-sale: seller from Telefone; commission from the seller, else
// from the first item's product; client code from RG or by name.
TEST_P(ReceiptContexts, SellerCommissionAndClientWithoutAPreSale) {
    // Employee 2's Telefone 12345 and employee 3's 123 are both cut to 12. Only seller 07 has a
    // Cad_Vendedor row.
    const ContextCase cases[] = {
        {"seller 07 has commission 2", 1, 1, 101, "07", 2, t("01234")},
        {"no seller row: product P2 commission", 2, 2, 102, "12", 5, t("00077")},
        {"no seller row, product without commission", 3, QVariant(), 101, "12", 0, QVariant()},
    };
    // Each case takes the next COO (2001, 2002, 2003) and its own run, so its rows are looked up
    // apart from earlier cases'.
    int coo = 2000;
    for (const ContextCase& c : cases) {
        addReceipt(ReceiptSpec{.coo = ++coo,
                               .client = c.client,
                               .employee = c.employee,
                               .items = {ItemSpec{c.firstProduct, 1, 50}},
                               .payments = {{5, 50}}});
        runStep();
        const store::Record bill = invoicing(coo).value(0);
        EXPECT_EQ(bill.text(t("Vendedor")), t(c.seller)) << c.name;
        EXPECT_EQ(bill.number(t("ComissVendedor")), c.commission) << c.name;
        // Comparing both toString and isNull distinguishes a null client code from an empty one.
        EXPECT_EQ(receivables(coo).value(0).value(t("Cliente")).toString(), c.clientCode.toString())
            << c.name;
        EXPECT_EQ(receivables(coo).value(0).isNull(t("Cliente")), c.clientCode.isNull()) << c.name;
    }
}

// The order's header seller 05 becomes the bill's seller. Its line supplies the movement's second
// seller, 09, with commission 1.5, and its document PV-43 becomes the bill's PreVenda.
TEST_P(ReceiptContexts, TheOrderBehindAPreSaleGivesSellersAndCommissions) {
    addOrder(t("00012"), t("PV-43"), t("05"), {{120, t("09"), 3, 1.5}});
    addPreSale(43, QVariant(), {{101, QVariant()}});
    addReceipt(ReceiptSpec{.preSale = 43, .payments = {{1, 50}}});
    runStep();
    const store::Record bill = invoicing(1000).value(0);
    EXPECT_EQ(bill.text(t("Vendedor")), t("05"));
    EXPECT_EQ(bill.number(t("ComissVendedor")), 3) << "the order's commission, whatever Cad_Vendedor says";
    EXPECT_EQ(bill.text(t("PreVenda")), t("PV-43"));
    const store::Record stock = movements(1000).value(0);
    EXPECT_EQ(stock.text(t("Vendedor2")), t("09"));
    EXPECT_EQ(stock.number(t("ComissVendedor2")), 1.5);
}

// There are two candidate orders: one whose document is 43, and one whose key 00077 is named by
// the pre-sale header. The header key wins, giving seller 06, and only that order is gone from
// Pedidos after the import.
TEST_P(ReceiptContexts, ThePreSaleHeaderKeyFindsTheOrderFirst) {
    addOrder(t("00012"), t("43"), t("05"), {{120, t("09"), 3, 0}});
    addOrder(t("00077"), t("X-43"), t("06"), {{770, t("08"), 4, 0}});
    addPreSale(43, t("00077"), {{101, QVariant()}});
    addReceipt(ReceiptSpec{.preSale = 43, .payments = {{1, 50}}});
    runStep();
    EXPECT_EQ(invoicing(1000).value(0).text(t("Vendedor")), t("06"));
    EXPECT_TRUE(rows(db().confeccao, t("SELECT * FROM Pedidos WHERE Chave = '00077'")).isEmpty());
    EXPECT_EQ(rows(db().confeccao, t("SELECT * FROM Pedidos WHERE Chave = '00012'")).size(), 1);
}

// The Telefone of the employee is no seller once the receipt names a
// pre-sale: without its order, seller, second seller and document are empty
// and the commission comes from the fall-backs (no Cad_Vendedor row for
// 12345: product P2's 5).
TEST_P(ReceiptContexts, APreSaleWhoseOrderIsNotFoundHasNoSeller) {
    addReceipt(
        ReceiptSpec{.preSale = 77, .employee = 2, .items = {ItemSpec{102, 1, 50}}, .payments = {{3, 50}}});
    runStep();
    const store::Record bill = invoicing(1000).value(0);
    // Streaming the text on failure shows whether an empty string was written instead of null.
    EXPECT_TRUE(bill.isNull(t("Vendedor"))) << bill.text(t("Vendedor")).toStdString();
    EXPECT_EQ(bill.text(t("PreVenda")), t(""));
    EXPECT_EQ(bill.number(t("ComissVendedor")), 5);
    const store::Record stock = movements(1000).value(0);
    EXPECT_EQ(stock.text(t("Vendedor")), t(""));
    EXPECT_EQ(stock.text(t("Vendedor2")), t(""));
    EXPECT_EQ(stock.number(t("ComissVendedor")), 5);
    EXPECT_EQ(receivables(1000).value(0).number(t("ComissVendedor")), 5);
}

// RG "0123😀89": five characters are 0123 and the emoji, never half of it.
TEST_P(ReceiptContexts, TheClientCodeIsCutInCharacters) {
    insert(
        db().paf, t("Cliente"),
        {{t("ID"), 3}, {t("ID_SITUACAO_CLIENTE"), 1}, {t("NOME"), t("Zé Emoji")}, {t("RG"), t("0123😀89")}});
    addReceipt(ReceiptSpec{.client = 3, .payments = {{3, 50}}});
    runStep();
    // The expected code goes through test::backOfficeText for the engine under test before it is
    // compared.
    const QString code = test::backOfficeText(engine(), t("0123😀"));
    EXPECT_EQ(receivables(1000).value(0).text(t("Cliente")), code);
    EXPECT_EQ(movements(1000).value(0).text(t("Cliente")), code);
}

// Rows the selection cannot join are not imported: an item of a product the
// point of sale no longer has, a receipt whose movement or operator row is
// missing (left unmarked).
TEST_P(ReceiptWalk, RowsWithoutProductMovementOrOperatorAreNotImported) {
    // Item 999 has no Produto row, so only P1's movement is written for this receipt, yet the
    // receipt is still marked.
    const int partly = addReceipt(ReceiptSpec{
        .coo = 1000, .items = {ItemSpec{101, 1, 21.7}, ItemSpec{999, 1, 8.3}}, .payments = {{1, 30}}});
    const int noMovement = addReceipt(ReceiptSpec{.coo = 1001});
    // Movement 7 is never inserted, so this header cannot be joined to a movement.
    rows(db().paf, t("UPDATE ECF_Venda_Cabecalho SET ID_ECF_MOVIMENTO = 7 WHERE ID = :ID"),
         {{t("ID"), noMovement}});
    // Movement 2 exists, but it names operator 9, which is never inserted.
    insert(db().paf, t("ECF_Movimento"),
           {{t("ID"), 2}, {t("ID_ECF_IMPRESSORA"), 1}, {t("ID_ECF_OPERADOR"), 9}});
    const int noOperator = addReceipt(ReceiptSpec{.coo = 1002});
    rows(db().paf, t("UPDATE ECF_Venda_Cabecalho SET ID_ECF_MOVIMENTO = 2 WHERE ID = :ID"),
         {{t("ID"), noOperator}});
    runStep();
    ASSERT_EQ(movements(1000).size(), 1);
    EXPECT_EQ(movements(1000).first().text(t("Produto")), t("P1"));
    EXPECT_EQ(mark(partly).toString(), t("T"));
    for (int header : {noMovement, noOperator})
        EXPECT_TRUE(mark(header).isNull()) << header;
    EXPECT_TRUE(movements(1001).isEmpty());
    EXPECT_TRUE(movements(1002).isEmpty());
    // Only the partly imported receipt takes a key.
    EXPECT_EQ(numeracao(), t("000042"));
}

// Both fixtures run once for each supported back office.
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(ReceiptWalk);
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(ReceiptContexts);

}  // namespace
}  // namespace zelvar::sales::testing

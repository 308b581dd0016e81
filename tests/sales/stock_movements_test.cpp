/*
 * Database tests of the sales step, run once for each back-office engine through the SalesTest
 * fixture. The first group checks how a receipt item becomes a stock movement: every column, the
 * spread of the receipt's discount, tax situations, unknown products, commissions, sellers,
 * cancellation and unrounded prices. The second group checks how the orders behind sold pre-sales
 * are deleted, or kept and marked served, according to ManterOS. Each test adds receipts,
 * pre-sales and orders, calls runStep, and reads rows back by COO or with SQL on db().confeccao.
 * The batch tests also check the statement counts and compare a batched run with a run of one
 * receipt per transaction.
 */
#include "sales_fixture.h"
#include "support/statement_log.h"

namespace zelvar::sales::testing {
namespace {

using StockMovements = SalesTest;

// Reads a UTF-8 literal, so accented texts such as "Saída" and "ProduçãoV" reach column names, SQL
// and expected values intact.
QString t(const char* text) {
    return QString::fromUtf8(text);
}

// Most expected texts come from the fixture's master data for product 101, client 1 and employee
// 1; the rest come from the receipt header.
TEST_P(StockMovements, AnItemBecomesAnOutgoingMovementWithEveryColumn) {
    addReceipt(
        ReceiptSpec{.client = 1, .items = {ItemSpec{101, 2, 25, t("N"), 18, 1.5}}, .payments = {{1, 50}}});
    runStep();
    const QList<store::Record> stock = movements(1000);
    ASSERT_EQ(stock.size(), 1);
    const store::Record& m = stock.first();
    EXPECT_EQ(m.text(t("Descricao")), t("Camisa Polo dágua azul"));
    EXPECT_EQ(m.text(t("Chave1")), t("000042"));
    EXPECT_EQ(m.text(t("Produto")), t("P1"));
    EXPECT_EQ(m.number(t("Quantidade")), -2) << "quantity 2 goes out as -2";
    EXPECT_EQ(m.number(t("Preco")), 25);
    EXPECT_EQ(m.number(t("PCadastro")), 25);
    EXPECT_EQ(m.number(t("Custo")), 4.5);
    EXPECT_EQ(m.text(t("Cliente")), t("01234"));
    EXPECT_EQ(m.text(t("Responsavel")), t("caixa"));
    EXPECT_EQ(m.text(t("ER")), t("T"));
    // The movement is dated by the receipt's sale day at midnight, not by the clock's day of
    // 12/03.
    EXPECT_EQ(m.dateTime(t("Data")), QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    EXPECT_EQ(m.text(t("Tipo")), t("Saída"));
    EXPECT_EQ(m.text(t("Historico")), t("Maria Souza"));
    EXPECT_EQ(m.text(t("Faturado")), t("1"));
    EXPECT_EQ(m.text(t("Documento")), t("1000"));
    EXPECT_EQ(m.text(t("Referencia")), t("R1A"));
    EXPECT_EQ(m.number(t("IPI")), 0);
    EXPECT_EQ(m.text(t("Cancelado")), t("F"));
    EXPECT_EQ(m.text(t("ST")), t("000"));
    EXPECT_EQ(m.number(t("ICMS")), 18);
    EXPECT_TRUE(m.isNull(t("DAV")));
    // CCF 57 is zero-filled to six digits.
    EXPECT_EQ(m.text(t("CCF")), t("000057"));
    EXPECT_EQ(m.text(t("Placa")), t("14:03:22"));
    EXPECT_TRUE(m.isNull(t("Unidade")));
    EXPECT_EQ(m.number(t("DescontoItem")), 1.5);
    EXPECT_EQ(m.number(t("Desconto")), 1.5);
    EXPECT_EQ(m.text(t("SERIALECF")), t("BE0001"));
    EXPECT_TRUE(m.isNull(t("Lote"))) << "no lot: NULL";
    // "07" is employee 1's Telefone, per the fixture's employee comment.
    EXPECT_EQ(m.text(t("Vendedor")), t("07"));
    EXPECT_EQ(m.number(t("ComissVendedor")), 2);
    EXPECT_EQ(m.text(t("Vendedor2")), QString());
    // Only engines that keep empty texts can show that Vendedor2 is an empty text rather than
    // null; on the others the test does not tell the two apart.
    if (test::backOfficeKeepsEmptyTexts(engine()))
        EXPECT_FALSE(m.isNull(t("Vendedor2")));
    EXPECT_EQ(m.number(t("ComissVendedor2")), 0);
}

// A receipt of two items at 50 each, its optional final value, its payments, and the price
// expected for each item.
struct SpreadCase {
    const char* name;
    std::optional<double> finalValue;
    QList<PaymentSpec> payments;
    double first, second;
};

// No final value defaults to the items' total of 100, so there is no spread. A final value of 0
// with 80 paid scales each 50 by 80/100 to 40; with nothing paid the prices stay 50.
TEST_P(StockMovements, TheReceiptDiscountIsSpreadOverThePrices) {
    const SpreadCase cases[] = {
        {"discount 90 over 50 + 50", 90, {{1, 90}}, 45, 45},
        {"no discount", std::nullopt, {{1, 100}}, 50, 50},
        {"final value 0, 80 paid", 0, {{1, 80}}, 40, 40},
        {"final value 0, nothing paid", 0, {{1, 0}}, 50, 50},
    };
    // Earlier cases' receipts stay in the databases, so each case takes the next COO from 3001 on
    // and reads only its own movements.
    int coo = 3000;
    for (const SpreadCase& c : cases) {
        addReceipt(ReceiptSpec{.coo = ++coo,
                               .finalValue = c.finalValue,
                               .items = {ItemSpec{101, 1, 50}, ItemSpec{102, 1, 50}},
                               .payments = c.payments});
        runStep();
        const QList<store::Record> stock = movements(coo);
        ASSERT_EQ(stock.size(), 2) << c.name;
        EXPECT_DOUBLE_EQ(stock.at(0).number(t("Preco")), c.first) << c.name;
        EXPECT_DOUBLE_EQ(stock.at(1).number(t("Preco")), c.second) << c.name;
    }
}

// Product 103 is written with ICMS 7 although its item says 18, because an empty ST takes the
// product's Taxa_ICMS. Product 102 with ST 060 gets 0. Product 104, unknown to the back office,
// keeps the item's 12 and has no cost, reference or ST.
TEST_P(StockMovements, TaxSituation060HasNoIcmsAndAnUnknownProductHasNoData) {
    addReceipt(ReceiptSpec{.items = {ItemSpec{103, 1, 10, t("N"), 18}, ItemSpec{102, 1, 10, t("N"), 7},
                                     ItemSpec{104, 1, 10, t("N"), 12}},
                           .payments = {{1, 30}}});
    runStep();
    const QList<store::Record> stock = movements(1000);
    ASSERT_EQ(stock.size(), 3);
    EXPECT_EQ(stock.at(0).number(t("ICMS")), 7) << "an empty ST takes Taxa_ICMS";
    EXPECT_EQ(stock.at(1).number(t("ICMS")), 0) << "ST 060";
    const store::Record& unknown = stock.at(2);
    EXPECT_EQ(unknown.text(t("Produto")), t("PX"));
    EXPECT_EQ(unknown.number(t("Custo")), 0);
    EXPECT_EQ(unknown.text(t("Referencia")), QString());
    EXPECT_EQ(unknown.text(t("ST")), QString());
    EXPECT_EQ(unknown.number(t("ICMS")), 12);
}

// In receipt 1000, product 103 follows 102 and takes 102's commission of 5. Alone in receipt 1001
// it gets the employee's 2, so the carried value does not outlive its receipt.
TEST_P(StockMovements, AProductCommissionCarriesOnToTheFollowingItems) {
    addReceipt(ReceiptSpec{
        .coo = 1000, .items = {ItemSpec{102, 1, 10}, ItemSpec{103, 1, 10}}, .payments = {{1, 20}}});
    addReceipt(ReceiptSpec{.coo = 1001, .items = {ItemSpec{103, 1, 10}}, .payments = {{1, 10}}});
    runStep();
    for (const store::Record& m : movements(1000))
        EXPECT_EQ(m.number(t("ComissVendedor")), 5) << m.text(t("Produto")).toStdString();
    EXPECT_EQ(invoicing(1000).value(0).number(t("ComissVendedor")), 2)
        << "payments keep the receipt's commission";
    EXPECT_EQ(movements(1001).value(0).number(t("ComissVendedor")), 2) << "the next receipt starts again";
}

// Neither order has a seller, so the seller comes from the employee. Employee 2's Telefone "12345"
// has five characters and gives an empty seller; employee 3's "123" is used as it stands. Pre-sale
// 43's lot L7 is carried into Lote.
TEST_P(StockMovements, SellerOfAnOrderWithoutSeller) {
    addOrder(t("00043"), t("43"), t(""), {{430, t(""), 0, 0}});
    addOrder(t("00044"), t("44"), t(""), {{440, t(""), 0, 0}});
    addPreSale(43, QVariant(), {{101, t("L7")}});
    addPreSale(44, QVariant(), {{101, QVariant()}});
    addReceipt(ReceiptSpec{.coo = 1000, .preSale = 43, .employee = 2});
    addReceipt(ReceiptSpec{.coo = 1001, .preSale = 44, .employee = 3});
    runStep();
    EXPECT_EQ(movements(1000).value(0).text(t("Vendedor")), QString())
        << "a Telefone of 4 or more characters";
    EXPECT_EQ(movements(1000).value(0).text(t("Lote")), t("L7"));
    EXPECT_EQ(movements(1001).value(0).text(t("Vendedor")), t("123"));
}

// A cancelled receipt writes both its movement and its invoicing row with Cancelado 'T' instead of
// 'F'.
TEST_P(StockMovements, ACancelledReceiptIsImportedCancelled) {
    addReceipt(ReceiptSpec{.cancelled = true});
    runStep();
    EXPECT_EQ(movements(1000).value(0).text(t("Cancelado")), t("T"));
    EXPECT_EQ(invoicing(1000).value(0).text(t("Cancelado")), t("T"));
}

// A price of many significant digits is written whole, spread over the
// items as the receipt's total says; an item of quantity 0 gets its unit
// price with the spread applied, never a null price.
TEST_P(StockMovements, PricesKeepTheirDigitsAndAQuantityOfZeroHasAPrice) {
    // Worked numbers: the total is 3 × 12.3456789012345 = 37.037…, and the spread is (41.37 −
    // 37.037…)/37.037… ≈ 0.117. The quantity-0 item adds nothing to the total but still prices at
    // 7.77 × 1.117 ≈ 8.68.
    const double unit = 12.3456789012345, finalValue = 41.37;
    addReceipt(ReceiptSpec{.finalValue = finalValue,
                           .items = {ItemSpec{101, 3, unit}, ItemSpec{102, 0, 7.77}},
                           .payments = {{1, finalValue}}});
    runStep();
    const double total = 3 * unit + 0 * 7.77;
    const double spread = (finalValue - total) / total;
    const QList<store::Record> stock = movements(1000);
    ASSERT_EQ(stock.size(), 2);
    EXPECT_DOUBLE_EQ(stock.at(0).number(t("Preco")), unit + ((3 * (unit * spread)) / 3));
    EXPECT_DOUBLE_EQ(stock.at(0).number(t("PCadastro")), unit + ((3 * (unit * spread)) / 3));
    // About 13.79 is expected; 12.35 would be the bare unit price rounded to cents.
    EXPECT_NE(stock.at(0).number(t("Preco")), 12.35) << "not rounded to cents";
    for (const char* column : {"Preco", "PCadastro"}) {
        EXPECT_FALSE(stock.at(1).isNull(t(column))) << column;
        EXPECT_DOUBLE_EQ(stock.at(1).number(t(column)), 7.77 + 7.77 * spread) << column;
    }
    EXPECT_EQ(stock.at(1).number(t("Quantidade")), 0);
}

// Fixture for the order clean-up tests: arrange lays out the shared case, lines lists an order's
// lines as "Tipo/Cancelado" ordered by Chave2, and count returns the number of rows a query
// returns with :K bound to a key.
class OrderCleanups : public SalesTest {
protected:
    // Order 00043 ("PV-43") behind pre-sale 43, another order 00050 with a
    // line, an orphan line of order 00099 and an order keyed 00000.
    void arrange() {
        // Order 00043 has three lines: Saída2 (the default kind), ProduçãoV and Entrada. The tests
        // show that the first two are cancelled or deleted and that Entrada is never touched.
        addOrder(
            t("00043"), t("PV-43"), t("05"),
            {{430, t("05"), 0, 0}, {431, t("05"), 0, 0, t("ProduçãoV")}, {432, t("05"), 0, 0, t("Entrada")}});
        addOrder(t("00050"), t("50"), t("05"), {{500, t("05"), 0, 0}});
        // The order keyed 00000 with document "0" is checked against receipt 1001, whose pre-sale
        // number is 0; that receipt must leave this order alone.
        addOrder(t("00000"), t("0"), t("05"), {{1, t("05"), 0, 0}});
        // An orphan line: order 00099 has no Pedidos row, because addOrder is never called for it.
        insert(db().confeccao, t("MovimentoPedidos"),
               {{t("Chave1"), t("00099")}, {t("Chave2"), 990}, {t("Tipo"), t("ProduçãoM")}});
        addPreSale(43, QVariant(), {{101, QVariant()}});
        addReceipt(ReceiptSpec{.coo = 1000, .preSale = 43});
        addReceipt(ReceiptSpec{.coo = 1001, .preSale = 0});
    }
    // A null or empty Cancelado shows as nothing after the slash, as in "Entrada/".
    QStringList lines(const char* key) {
        QStringList result;
        for (const store::Record& row :
             rows(db().confeccao,
                  t("SELECT Tipo, Cancelado FROM MovimentoPedidos WHERE Chave1 = :K "
                    "ORDER BY Chave2"),
                  {{t("K"), t(key)}}))
            result << row.text(t("Tipo")) + u'/' + row.text(t("Cancelado"));
        return result;
    }
    int count(const char* sql, const char* key) {
        return static_cast<int>(rows(db().confeccao, t(sql), {{t("K"), t(key)}}).size());
    }
};

// With ManterOS "Sim" the order stays and gets Atendido 'T'. Its Saída2 and ProduçãoV lines get
// Cancelado 'T', its CARPedidos row goes, and of its two PDV rows only today's is deleted.
TEST_P(OrderCleanups, KeptOrdersAreMarkedServed) {
    ManterOS = t("Sim");
    arrange();
    runStep();
    const QList<store::Record> order =
        rows(db().confeccao, t("SELECT Atendido FROM Pedidos WHERE Chave = '00043'"));
    ASSERT_EQ(order.size(), 1);
    EXPECT_EQ(order.first().text(t("Atendido")), t("T"));
    EXPECT_EQ(lines("00043"), (QStringList{t("Saída2/T"), t("ProduçãoV/T"), t("Entrada/")}));
    EXPECT_EQ(count("SELECT * FROM PDV WHERE Chave1 = :K", "00043"), 1) << "only today's PDV row goes";
    EXPECT_EQ(count("SELECT * FROM CARPedidos WHERE Chave = :K", "00043"), 0);
    EXPECT_EQ(lines("00099"), QStringList{t("ProduçãoM/")}) << "no sweep when orders are kept";
    EXPECT_EQ(count("SELECT * FROM Pedidos WHERE Chave = :K", "00000"), 1);
}

// With the fixture's default ManterOS, the sold order and its Saída2 and ProduçãoV lines are
// deleted and the orphan line is swept. Unsold order 00050 and order 00000 keep all their rows.
TEST_P(OrderCleanups, OtherwiseOrdersAndOrphanLinesAreDeleted) {
    arrange();
    runStep();
    EXPECT_EQ(count("SELECT * FROM Pedidos WHERE Chave = :K", "00043"), 0);
    EXPECT_EQ(lines("00043"), QStringList{t("Entrada/")}) << "lines of the three kinds only";
    EXPECT_EQ(count("SELECT * FROM PDV WHERE Chave1 = :K", "00043"), 1);
    EXPECT_EQ(count("SELECT * FROM CARPedidos WHERE Chave = :K", "00043"), 0);
    EXPECT_TRUE(lines("00099").isEmpty()) << "the orphan sweep";
    EXPECT_EQ(lines("00050"), QStringList{t("Saída2/")});
    EXPECT_EQ(count("SELECT * FROM Pedidos WHERE Chave = :K", "00050"), 1);
    EXPECT_EQ(count("SELECT * FROM Pedidos WHERE Chave = :K", "00000"), 1)
        << "a receipt without a pre-sale addresses no order";
    EXPECT_EQ(count("SELECT * FROM CARPedidos WHERE Chave = :K", "00000"), 1);
    EXPECT_EQ(count("SELECT * FROM PDV WHERE Chave1 = :K", "00000"), 2);
}

// One case: the key spellings the order and PDV rows are stored under, the ManterOS text, and
// whether the order must survive.
struct NotFoundOrderCase {
    const char* name;
    const char* orderKey;  // Pedidos.Chave, MovimentoPedidos.Chave1, CARPedidos.Chave
    const char* pdvKey;    // PDV.Chave1 of today's and yesterday's rows
    const char* ManterOS;
    bool orderStays;  // with Atendido 'T' when kept
};

// Pre-sale 50 whose order the lookup cannot find (its document holds no 50):
// the clean-up still addresses the order by the pre-sale number's key forms.
TEST_P(OrderCleanups, AnOrderTheLookupDoesNotFindIsTidiedByThePreSaleNumber) {
    // Only the exact text "Sim" keeps the order. Whether the order is stored as "50" or "00050",
    // and its PDV rows as five or six digits, the pre-sale number 50 reaches it through those key
    // forms.
    const NotFoundOrderCase cases[] = {
        {"five-digit order and PDV", "00050", "00050", "Não", false},
        {"plain order, six-digit PDV", "50", "000050", "Não", false},
        {"kept with Sim", "00050", "000050", "Sim", true},
        {"lower-case sim does not keep", "00050", "00050", "sim", false},
        {"Sim with a blank does not keep", "50", "50", "Sim ", false},
    };
    for (const NotFoundOrderCase& c : cases) {
        // Each case reuses COO 1000 and the same order keys, so every case starts from fresh
        // databases.
        reset();
        ManterOS = t(c.ManterOS);
        // A back office whose PDV keys hold six digits (the test schema's hold five).
        test::widenTextColumn(db().confeccao, t("PDV"), t("Chave1"), 6);
        // The document "Pedido antigo" holds no 50, so the lookup by document cannot find this
        // order.
        addOrder(t(c.orderKey), t("Pedido antigo"), t("05"), {{500, t("05"), 0, 0}});
        // One PDV row dated today and one dated yesterday; only today's row should be deleted.
        for (const QDate& date : {today, today.addDays(-1)})
            rows(db().confeccao, t("INSERT INTO PDV (Chave1, Data, Produto) VALUES (:K, :D, 'P2')"),
                 {{t("K"), t(c.pdvKey)}, {t("D"), QDateTime(date, QTime(0, 0))}});
        addReceipt(ReceiptSpec{.coo = 1000, .preSale = 50});
        runStep();
        const QList<store::Record> order = rows(
            db().confeccao, t("SELECT Atendido FROM Pedidos WHERE Chave = :K"), {{t("K"), t(c.orderKey)}});
        EXPECT_EQ(order.size(), c.orderStays ? 1 : 0) << c.name;
        if (c.orderStays) {
            EXPECT_EQ(order.value(0).text(t("Atendido")), t("T")) << c.name;
            EXPECT_EQ(lines(c.orderKey), QStringList{t("Saída2/T")}) << c.name;
        } else {
            EXPECT_TRUE(lines(c.orderKey).isEmpty()) << c.name;
        }
        EXPECT_EQ(count("SELECT * FROM CARPedidos WHERE Chave = :K", c.orderKey), 0) << c.name;
        EXPECT_EQ(count("SELECT * FROM PDV WHERE Chave1 = :K AND Produto = 'P2'", c.pdvKey), 1)
            << c.name << ": only today's PDV row goes";
    }
}

// The orders of a batch's pre-sales are looked up in one statement and
// tidied with one statement per table, however many receipts the batch has.
TEST_P(OrderCleanups, ABatchLooksUpAndTidiesItsOrdersOnceForAllItsReceipts) {
    // "000%1" gives keys 00043 to 00046. Each order's line has seller "09" with commissions 3 and
    // 1, and the receipts get COOs 1043 to 1046.
    for (int number : {43, 44, 45, 46}) {
        const QString key = t("000%1").arg(number);
        addOrder(key, t("PV-%1").arg(number), t("05"), {{number * 10, t("09"), 3, 1}});
        addPreSale(number, QVariant(), {{101, QVariant()}});
        addReceipt(ReceiptSpec{.coo = 1000 + number, .preSale = number});
    }
    // Order 00050 and receipt 1050 have no pre-sale between them, so the batch must leave this
    // order untouched.
    addOrder(t("00050"), t("50"), t("05"), {{500, t("05"), 0, 0}});
    addReceipt(ReceiptSpec{.coo = 1050});
    // The log records every statement on the back office during runStep; the hook is cleared right
    // after, so the reads below are not counted.
    test::StatementLog log;
    log.attach(db().confeccao);
    runStep();
    db().confeccao.setStatementHook({});
    // With the default of 100 receipts per transaction, all five receipts form one batch, so each
    // table gets one DELETE.
    EXPECT_EQ(log.count(t("DELETE FROM PDV")), 1);
    EXPECT_EQ(log.count(t("DELETE FROM Pedidos")), 1);
    EXPECT_EQ(log.count(t("DELETE FROM CARPedidos")), 1);
    // Order lookups are counted as the SELECTs that name Pedidos; a failure prints every logged
    // statement.
    int lookUps = 0;
    for (const QString& sql : log.statements())
        lookUps += sql.startsWith(t("SELECT")) && sql.contains(t("FROM Pedidos")) ? 1 : 0;
    EXPECT_EQ(lookUps, 1) << log.statements().join(u'\n').toStdString();
    const std::pair<int, const char*> orders[] = {{43, "00043"}, {44, "00044"}, {45, "00045"}, {46, "00046"}};
    for (const auto& [number, k] : orders) {
        // The invoicing seller is the order's "05", not the line's "09".
        EXPECT_EQ(invoicing(1000 + number).value(0).text(t("Vendedor")), t("05")) << number;
        EXPECT_EQ(count("SELECT * FROM Pedidos WHERE Chave = :K", k), 0) << number;
        EXPECT_EQ(count("SELECT * FROM CARPedidos WHERE Chave = :K", k), 0) << number;
        EXPECT_EQ(count("SELECT * FROM PDV WHERE Chave1 = :K", k), 1) << number << ": yesterday's stays";
        EXPECT_TRUE(lines(k).isEmpty()) << number;
    }
    EXPECT_EQ(count("SELECT * FROM Pedidos WHERE Chave = :K", "00050"), 1);
    EXPECT_EQ(count("SELECT * FROM PDV WHERE Chave1 = :K", "00050"), 2);
}

// A receipt sees the orders its batch's earlier receipts tidied, as it would
// one receipt per transaction: pre-sale 43 sold twice (its order deleted by
// the first, kept and served with "Sim"), and pre-sale 60 whose header keeps
// the key of the order an earlier receipt's pre-sale number 50 addresses.
TEST_P(OrderCleanups, ReceiptsOfABatchSeeTheOrdersEarlierOnesTidied) {
    struct Case {
        const char* ManterOS;
        const char* secondSeller;  // of the second receipt of pre-sale 43
        const char* keyedSeller;   // of the receipt of pre-sale 60, keyed 00050
    };
    // Without kept orders, pre-sale 60's keyed order is gone and its number
    // finds order 00077 ("PV-60").
    const Case cases[] = {{"Não", "", "06"}, {"Sim", "05", "07"}};
    // Pre-sale 43 is sold twice, by receipts 1000 and 1002. Pre-sale 60's header keys order 00050,
    // which receipt 1001 addresses through pre-sale number 50. Employee 2 gives no seller of its
    // own, so Vendedor shows which order each receipt found.
    const auto arrangeBatch = [this] {
        addOrder(t("00043"), t("PV-43"), t("05"), {{430, t("09"), 3, 1.5}});
        addOrder(t("00050"), t("50"), t("07"), {{500, t("08"), 4, 0}});
        addOrder(t("00077"), t("PV-60"), t("06"), {{770, t("06"), 2, 0}});
        addPreSale(43, QVariant(), {{101, QVariant()}});
        addPreSale(50, QVariant(), {{102, QVariant()}});
        addPreSale(60, t("00050"), {{103, QVariant()}});
        addReceipt(ReceiptSpec{.coo = 1000, .preSale = 43, .employee = 2});
        addReceipt(ReceiptSpec{.coo = 1001, .preSale = 50, .employee = 2});
        addReceipt(ReceiptSpec{.coo = 1002, .preSale = 43, .employee = 2});
        addReceipt(ReceiptSpec{.coo = 1003, .preSale = 60, .employee = 2});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ManterOS);
        QStringList byBatch, oneByOne;
        // Each case runs twice, once with all four receipts in one transaction and once with one
        // receipt per transaction. Equal snapshots, including MovimentoPedidos, show that a batch
        // sees what its earlier receipts tidied.
        for (const int perTransaction : {100, 1}) {
            reset();
            ManterOS = t(c.ManterOS);
            arrangeBatch();
            runStep(perTransaction);
            (perTransaction == 1 ? oneByOne : byBatch) = snapshot({{&db().confeccao, "MovimentoPedidos"}});
            EXPECT_EQ(invoicing(1000).value(0).text(t("Vendedor")), t("05")) << perTransaction;
            EXPECT_EQ(invoicing(1002).value(0).text(t("Vendedor")), t(c.secondSeller)) << perTransaction;
            EXPECT_EQ(invoicing(1003).value(0).text(t("Vendedor")), t(c.keyedSeller)) << perTransaction;
        }
        EXPECT_EQ(byBatch, oneByOne);
    }
}

// Instantiates both suites once for each back-office engine; OrderCleanups inherits its parameter
// from SalesTest.
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(StockMovements);
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(OrderCleanups);

}  // namespace
}  // namespace zelvar::sales::testing

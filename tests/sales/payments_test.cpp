/*
 * Checks how the sales step turns point-of-sale receipts into back-office invoicing and receivable
 * rows for each payment type. Each test seeds a receipt with the fixture's addReceipt, runs the
 * step once with runStep, then reads the written rows back by receipt number through invoicing and
 * receivables. Cash and cheque reach invoicing only. Card and instalment types with a collector
 * code also yield receivables, whose due date comes from the collector's term or from the
 * instalment's own date. The suite is instantiated once per back-office engine, so every
 * expectation must hold on each of them.
 */
#include <algorithm>

#include "sales_fixture.h"

namespace zelvar::sales::testing {
namespace {

using Payments = SalesTest;

// Wraps UTF-8 literals so that column names and expected texts, including non-ASCII ones, compare
// as QString.
QString t(const char* text) {
    return QString::fromUtf8(text);
}
// Returns midnight of the given month and day in the fixture's year, which is the form the step
// writes into date-time columns such as Data and Vencimento.
QDateTime at(int month, int dayOfMonth) {
    return QDateTime(QDate(2026, month, dayOfMonth), QTime(0, 0));
}

// The customer pays 100 for an item of 80 and gets 20 in change, so cash is stored as 100 - 20 =
// 80. The other payment columns stay null and no receivable is written.
TEST_P(Payments, CashIsWrittenNetOfChangeWithoutReceivable) {
    addReceipt(ReceiptSpec{.change = 20, .items = {ItemSpec{101, 1, 80}}, .payments = {{1, 100}}});
    runStep();
    const QList<store::Record> bills = invoicing(1000);
    ASSERT_EQ(bills.size(), 1);
    EXPECT_EQ(bills.first().number(t("Dinheiro")), 80);
    EXPECT_TRUE(bills.first().isNull(t("Cheque")));
    EXPECT_TRUE(bills.first().isNull(t("Cartao")));
    EXPECT_TRUE(bills.first().isNull(t("Faturador")));
    EXPECT_TRUE(receivables(1000).isEmpty());
}

TEST_P(Payments, ChequeWithoutReceivable) {
    addReceipt(ReceiptSpec{.items = {ItemSpec{101, 1, 150}}, .payments = {{2, 150}}});
    runStep();
    ASSERT_EQ(invoicing(1000).size(), 1);
    EXPECT_EQ(invoicing(1000).first().number(t("Cheque")), 150);
    EXPECT_TRUE(receivables(1000).isEmpty());
}

// Client 1 carries RG 01234567, so the expected code 01234 is its first five characters. Type 3
// maps to collector 03, whose Prazo01 of 30 days sets the due date.
TEST_P(Payments, ACardFallsDueAfterItsCollectorsTerm) {
    addReceipt(ReceiptSpec{.client = 1, .items = {ItemSpec{101, 1, 200}}, .payments = {{3, 200}}});
    runStep();
    // value(0) returns a default record when the list is empty, so the assertions below fail
    // instead of reading past the end.
    const store::Record bill = invoicing(1000).value(0);
    EXPECT_EQ(bill.number(t("Cartao")), 200);
    EXPECT_EQ(bill.text(t("Faturador")), t("03"));
    // The key 000042 is one past the seeded counter value 000041.
    EXPECT_EQ(bill.text(t("Chave")), t("000042"));
    EXPECT_EQ(bill.dateTime(t("Data")), at(3, 10));
    EXPECT_EQ(bill.text(t("Responsavel")), t("caixa"));
    EXPECT_EQ(bill.text(t("Cancelado")), t("F"));
    EXPECT_EQ(bill.text(t("PreVenda")), QString());
    const QList<store::Record> due = receivables(1000);
    ASSERT_EQ(due.size(), 1);
    const store::Record& r = due.first();
    EXPECT_EQ(r.text(t("Documento")), t("1000 1/1"));
    EXPECT_EQ(r.dateTime(t("Vencimento")), at(4, 9)) << "10 March plus 30 days";
    EXPECT_EQ(r.dateTime(t("Emissao")), at(3, 10));
    EXPECT_EQ(r.text(t("Tipo")), t("03"));
    EXPECT_EQ(r.number(t("VLOriginal")), 200);
    EXPECT_EQ(r.number(t("Valor")), 200);
    EXPECT_EQ(r.number(t("Valor2")), 200);
    EXPECT_EQ(r.text(t("Cliente")), t("01234"));
    EXPECT_EQ(r.text(t("Chave")), t("000042"));
    EXPECT_EQ(r.text(t("PP")) + r.text(t("Criador")) + r.text(t("Origem")) + r.text(t("Portador")),
              t("TP101"));
    EXPECT_EQ(r.number(t("ComissVendedor")), 2);
}

// Collector 05 has no Cad_Faturadores row, so no term applies and the due date equals the sale
// date.
TEST_P(Payments, ACollectorWithoutRowFallsDueOnTheDayOfSale) {
    addReceipt(ReceiptSpec{.items = {ItemSpec{101, 1, 200}}, .payments = {{5, 200}}});
    runStep();
    ASSERT_EQ(receivables(1000).size(), 1);
    EXPECT_EQ(receivables(1000).first().dateTime(t("Vencimento")), at(3, 10));
}

// Three instalments of 30 + 31 + 29 = 90 are paid with type 4, which generates instalments. The
// second instalment has no due date.
TEST_P(Payments, InstalmentsBecomeOneReceivableEach) {
    addReceipt(ReceiptSpec{
        .client = 2,
        .items = {ItemSpec{101, 1, 90}},
        .payments = {{4, 90}},
        .instalments = {{QDate(2026, 4, 10), 1, 30}, {QVariant(), 2, 31}, {QDate(2026, 6, 10), 3, 29}}});
    runStep();
    ASSERT_EQ(invoicing(1000).size(), 1);
    EXPECT_EQ(invoicing(1000).first().number(t("Cartao")), 90);
    QList<store::Record> due = receivables(1000);
    ASSERT_EQ(due.size(), 3) << "instalments only: the type makes instalments";
    // Receivables come back ordered by Chave2, so they are re-sorted by Documento to line up with
    // the expected list.
    std::sort(due.begin(), due.end(), [](const store::Record& a, const store::Record& b) {
        return a.text(t("Documento")) < b.text(t("Documento"));
    });
    const QList<std::tuple<const char*, QDateTime, double>> expected{
        {"1000 1/3", at(4, 10), 30}, {"1000 2/3", at(4, 9), 31}, {"1000 3/3", at(6, 10), 29}};
    for (int i = 0; i < 3; ++i) {
        const auto& [document, vencimento, valor] = expected.at(i);
        EXPECT_EQ(due.at(i).text(t("Documento")), t(document));
        EXPECT_EQ(due.at(i).dateTime(t("Vencimento")), vencimento)
            << "without a due date: 30 days after the sale";
        EXPECT_EQ(due.at(i).number(t("Valor")), valor);
        EXPECT_EQ(due.at(i).number(t("Valor2")), valor);
        // Every instalment's VLOriginal holds the 90 of the whole card bill, not the instalment's
        // own value.
        EXPECT_EQ(due.at(i).number(t("VLOriginal")), 90);
        EXPECT_EQ(due.at(i).text(t("Tipo")), t("04"));
        // Client 2 has no RG, so its code 00077 is found by matching its name in the back office's
        // Cad_Clientes.
        EXPECT_EQ(due.at(i).text(t("Cliente")), t("00077"));
    }
}

// An instalment with a null NUMERO_PARCELA counts as number 1 of a total of 1.
TEST_P(Payments, AnInstalmentWithoutNumberIsOneOfOne) {
    addReceipt(ReceiptSpec{.payments = {{4, 50}}, .instalments = {{QDate(2026, 4, 10), QVariant(), 50}}});
    runStep();
    ASSERT_EQ(receivables(1000).size(), 1);
    EXPECT_EQ(receivables(1000).first().text(t("Documento")), t("1000 1/1"));
}

// The zero card total yields neither a second invoicing row nor a receivable, even though type 3
// has a collector.
TEST_P(Payments, APaymentOfZeroWritesNothing) {
    addReceipt(ReceiptSpec{.payments = {{1, 50}, {3, 0}}});
    runStep();
    ASSERT_EQ(invoicing(1000).size(), 1);
    EXPECT_EQ(invoicing(1000).first().number(t("Dinheiro")), 50);
    EXPECT_TRUE(receivables(1000).isEmpty());
}

// With no client on the receipt, the receivable's client column is written as null.
TEST_P(Payments, AReceiptWithoutClientNameLeavesTheClientEmpty) {
    addReceipt(ReceiptSpec{.payments = {{3, 50}}});
    runStep();
    ASSERT_EQ(receivables(1000).size(), 1);
    EXPECT_TRUE(receivables(1000).first().isNull(t("Cliente")));
}

// Employee 3's Telefone 123 is cut to 12 in Faturamento, while Estoque keeps all three characters.
TEST_P(Payments, AThreeCharacterSellerIsCutToTheColumn) {
    addReceipt(ReceiptSpec{.employee = 3});
    runStep();
    EXPECT_EQ(invoicing(1000).value(0).text(t("Vendedor")), t("12"));
    EXPECT_EQ(movements(1000).value(0).text(t("Vendedor")), t("123"));
}

// A split payment of 40 cash and 60 card gives one invoicing row per type, both under the
// receipt's single key. Only the card part becomes a receivable.
TEST_P(Payments, CashAndCardOfOneReceiptShareItsKey) {
    addReceipt(ReceiptSpec{.items = {ItemSpec{101, 1, 100}}, .payments = {{1, 40}, {3, 60}}});
    runStep();
    const QList<store::Record> bills = invoicing(1000);
    ASSERT_EQ(bills.size(), 2);
    for (const store::Record& bill : bills)
        EXPECT_EQ(bill.text(t("Chave")), t("000042"));
    EXPECT_EQ(receivables(1000).size(), 1);
}

// Only instalments 2 and 3 recorded: the count is the last Numero_Parcela,
// not how many there are; the cash total, ordered last here, leaves
// VLOriginal 0; a client name unknown to the back office gives an empty code.
TEST_P(Payments, TheInstalmentCountIsTheLastNumberAndVLOriginalTheLastBillsCard) {
    rows(db().paf, t("UPDATE ECF_TIPO_PAGAMENTO SET CodigoDorvak = '99' WHERE ID = 1"));
    insert(db().paf, t("Cliente"),
           {{t("ID"), 3}, {t("ID_SITUACAO_CLIENTE"), 1}, {t("NOME"), t("Ana Sem Cadastro")}});
    // The payments 61.15 + 12.25 = 73.40 match the item total. Instalment number 3 is listed
    // before number 2.
    addReceipt(ReceiptSpec{.client = 3,
                           .items = {ItemSpec{101, 1, 73.4}},
                           .payments = {{4, 61.15}, {1, 12.25}},
                           .instalments = {{QDate(2026, 5, 7), 3, 29.05}, {QDate(2026, 4, 7), 2, 32.1}}});
    runStep();
    const QList<store::Record> bills = invoicing(1000);
    ASSERT_EQ(bills.size(), 2);
    const QList<store::Record> due = receivables(1000);
    ASSERT_EQ(due.size(), 2);
    QStringList documents;
    for (const store::Record& r : due) {
        documents << r.text(t("Documento"));
        EXPECT_EQ(r.number(t("VLOriginal")), 0) << "the last invoicing row is the cash one";
        EXPECT_EQ(r.text(t("Cliente")), t(""));
        // Only engines that keep empty strings apart from null must store the client code as a
        // non-null empty string.
        if (test::backOfficeKeepsEmptyTexts(engine()))
            EXPECT_FALSE(r.isNull(t("Cliente")));
    }
    documents.sort();
    EXPECT_EQ(documents, (QStringList{t("1000 2/3"), t("1000 3/3")}));
}

// A cancelled receipt with items but no payment totals is still imported. Its movement negates the
// quantity (3 becomes -3) and is flagged T, no invoicing row is written, and the header is marked.
TEST_P(Payments, ACancelledReceiptWithoutPaymentTotalsIsStillImported) {
    const int id =
        addReceipt(ReceiptSpec{.cancelled = true, .items = {ItemSpec{102, 3, 17.3}}, .payments = {}});
    runStep();
    ASSERT_EQ(movements(1000).size(), 1);
    EXPECT_EQ(movements(1000).first().number(t("Quantidade")), -3);
    EXPECT_EQ(movements(1000).first().text(t("Cancelado")), t("T"));
    EXPECT_TRUE(invoicing(1000).isEmpty());
    EXPECT_EQ(mark(id).toString(), t("T"));
}

// Runs every Payments test once for each supported back office.
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(Payments);

}  // namespace
}  // namespace zelvar::sales::testing

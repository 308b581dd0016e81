#include "app/schema_upgrade.h"
#include "demo/catalog.h"
#include "demo/generator.h"
#include "demo/sales_writers.h"
#include "presale/presale_step.h"
#include "sales/sales_step.h"
#include "store/transaction.h"
#include "support/step_harness.h"

namespace zelvar::sales::testing {
namespace {

QString t(const char* text) {
    return QString::fromUtf8(text);
}

qint64 count(store::Connection& connection, const char* sql) {
    const QList<store::Record> found = test::rows(connection, t(sql));
    return found.isEmpty() ? -1 : found.first().integer(t("n"));
}

// The demo installation's waiting receipts, as a fresh installation holds them.
class DemoInstallation : public test::StepTest {
protected:
    // The installation is made as of the test's clock, not the real time,
    // which in the evening would stamp rows ahead of the clock.
    DemoInstallation() : StepTest(QDateTime(QDate::currentDate(), QTime(18, 0))) {
        scale.now = clock.now();
        freshDatabases();
        demo::generate(demo::Target{db().confeccao, db().paf, db().balcao}, scale);
        app::upgradePointOfSaleSchema(db());
        app::upgradeCounterSchema(db());
    }
    demo::Scale scale;

    void runStep() {
        SalesStep step;
        StepTest::runStep(step);
    }
    void runPreSales() {
        presale::PresaleStep step;
        StepTest::runStep(step);
    }
};

TEST_P(DemoInstallation, EveryWaitingReceiptIsImportedOnceAndASecondRunImportsNothing) {
    store::Connection& paf = db().paf;
    store::Connection& bo = db().confeccao;
    const qint64 items = count(paf,
                               "SELECT COUNT(*) n FROM ECF_Venda_Detalhe d INNER JOIN ECF_Venda_Cabecalho h "
                               "ON d.ID_ECF_VENDA_CABECALHO = h.ID WHERE h.Sincronizado IS NULL "
                               "AND d.CANCELADO = 'N' AND d.VALOR_UNITARIO > 0");
    const qint64 receipts =
        count(paf, "SELECT COUNT(*) n FROM ECF_Venda_Cabecalho WHERE Sincronizado IS NULL");
    const qint64 movementsBefore = count(bo, "SELECT COUNT(*) n FROM Estoque");
    ASSERT_GT(receipts, 0);

    runStep();
    EXPECT_EQ(count(paf, "SELECT COUNT(*) n FROM ECF_Venda_Cabecalho WHERE Sincronizado IS NULL"), 0);
    EXPECT_EQ(count(bo, "SELECT COUNT(*) n FROM Estoque"), movementsBefore + items)
        << "one movement per sale item";
    const qint64 keys = count(
        bo, "SELECT COUNT(DISTINCT Chave1) n FROM Estoque WHERE Tipo = 'Saída' AND SERIALECF IS NOT NULL");
    EXPECT_EQ(keys, receipts + 2) << "one key per receipt, beside the two imported before";
    const qint64 movements = count(bo, "SELECT COUNT(*) n FROM Estoque");
    const qint64 bills = count(bo, "SELECT COUNT(*) n FROM Faturamento");
    const qint64 receivables = count(bo, "SELECT COUNT(*) n FROM CAReceber");

    runStep();
    EXPECT_EQ(count(bo, "SELECT COUNT(*) n FROM Estoque"), movements);
    EXPECT_EQ(count(bo, "SELECT COUNT(*) n FROM Faturamento"), bills);
    EXPECT_EQ(count(bo, "SELECT COUNT(*) n FROM CAReceber"), receivables);
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(DemoInstallation);

// The whole loop of an order: the pre-sales step puts an open order of the
// demo at the counter, the till sells that pre-sale, and the sales import
// finds the order behind it (its document on the invoicing rows; the order
// itself tidied away).
TEST_P(DemoInstallation, AnOpenOrderSoldAtTheTillAsItsPreSaleIsImportedAgainstTheOrder) {
    runStep();  // the demo's waiting receipts first
    runPreSales();
    const demo::Plan plan{scale};
    const int order = plan.preSaleOrders();  // open, and without a pre-sale in the demo
    const QList<store::Record> header = test::rows(
        db().balcao, t("SELECT ID, ID_PESSOA, SITUACAO FROM Pre_Venda_Cabecalho WHERE PreVendaDorvak = :K"),
        {{t("K"), demo::orderKey(order)}});
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header.first().integer(t("ID")), demo::orderNumber(order));
    EXPECT_EQ(header.first().text(t("SITUACAO")), t("P"));

    demo::fill::ReceiptSpec sold;
    sold.id = static_cast<int>(count(db().paf, "SELECT MAX(ID) + 1 n FROM ECF_Venda_Cabecalho"));
    sold.coo = 9000 + sold.id;
    sold.ccf = 900 + sold.id;
    sold.preSale = demo::orderNumber(order);
    sold.client = header.first().integer(t("ID_PESSOA"));
    sold.items = demo::fill::orderAt(plan, order).lines;
    for (demo::fill::OrderLine& line : sold.items)
        line.quantity = std::abs(line.quantity);
    sold.sold = clock.now();
    {
        store::Transaction transaction(db().paf);
        demo::fill::ReceiptWriter writer(db().paf, plan);
        writer.write(sold);
        writer.flush();
        transaction.commit();
    }
    test::rows(db().balcao, t("UPDATE Pre_Venda_Cabecalho SET SITUACAO = 'F' WHERE ID = :ID"),
               {{t("ID"), demo::orderNumber(order)}});  // as the till leaves a pre-sale it sold

    runStep();
    const QVariantHash document{{t("D"), demo::orderDocument(order)}};
    EXPECT_EQ(
        test::rows(db().paf, t("SELECT ID FROM ECF_Venda_Cabecalho WHERE ID = :ID AND Sincronizado = 'T'"),
                   {{t("ID"), sold.id}})
            .size(),
        1);
    EXPECT_FALSE(
        test::rows(db().confeccao, t("SELECT * FROM Faturamento WHERE PreVenda = :D"), document).isEmpty())
        << "the invoicing rows name the order's document";
    EXPECT_TRUE(test::rows(db().confeccao, t("SELECT * FROM Pedidos WHERE Chave = :K"),
                           {{t("K"), demo::orderKey(order)}})
                    .isEmpty())
        << "the order is tidied away once sold";

    // The order left the back office: its pre-sale, no longer pending, keeps its lines.
    const qint64 lines = count(db().balcao, "SELECT COUNT(*) n FROM Pre_Venda_Detalhe");
    runPreSales();
    EXPECT_EQ(count(db().balcao, "SELECT COUNT(*) n FROM Pre_Venda_Detalhe"), lines);
}

}  // namespace
}  // namespace zelvar::sales::testing

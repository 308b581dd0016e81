#include "app/schema_upgrade.h"
#include "demo/generator.h"
#include "sales/sales_step.h"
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
    DemoInstallation() : StepTest(QDateTime(QDate::currentDate(), QTime(18, 0))) {
        freshDatabases();
        demo::generate(demo::Target{db().confeccao, db().paf, db().balcao}, demo::Scale{});
        app::upgradePointOfSaleSchema(db());
        app::upgradeCounterSchema(db());
    }
    void runStep() {
        SalesStep step;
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

ZELVAR_INSTANTIATE_FOR_ENGINES(DemoInstallation);

}  // namespace
}  // namespace zelvar::sales::testing

#include <gtest/gtest.h>

#include "app/schema_upgrade.h"
#include "sync/step.h"
#include "demo/generator.h"
#include "sales/sales_step.h"
#include "store/query.h"
#include "support/scratch_databases.h"

namespace zelvar::sales::testing {
namespace {

QString t(const char* text) {
    return QString::fromUtf8(text);
}

class Clock final : public sync::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate::currentDate(), QTime(18, 0)); }
};

qint64 count(store::Connection& connection, const char* sql) {
    store::Query query(connection, t(sql));
    query.exec();
    return query.next() ? query.integer(t("n")) : -1;
}

// The demo installation's waiting receipts, as a fresh installation holds them.
class DemoInstallation : public ::testing::TestWithParam<test::Engine> {
protected:
    DemoInstallation() : scratch_(GetParam(), test::ScratchDatabases::Schema::Installation) {
        demo::generate(demo::Target{scratch_.confeccao(), scratch_.paf(), scratch_.balcao()}, demo::Scale{});
        app::upgradePointOfSaleSchema(scratch_.databases());
        app::upgradeCounterSchema(scratch_.databases());
    }
    void runStep() {
        const QString manterOS = t("Não");
        Clock clock;
        sync::StepContext context{scratch_.databases(), 0, manterOS, clock, {}, std::nullopt};
        SalesStep().run(context);
    }
    test::ScratchDatabases scratch_;
};

TEST_P(DemoInstallation, EveryWaitingReceiptIsImportedOnceAndASecondRunImportsNothing) {
    store::Connection& paf = scratch_.paf();
    store::Connection& bo = scratch_.confeccao();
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

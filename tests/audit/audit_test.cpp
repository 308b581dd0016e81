#include "audit/audit.h"

#include <QSet>

#include "app/step_registry.h"
#include "demo_test.h"
#include "sales/daily_summaries.h"
#include "sales/imported_receipts.h"

namespace zelvar::audit::testing {
namespace {

// What an audit found, as "area: kind" with its count, for comparisons that
// name what differs.
QMap<QString, qint64> kindsOf(const AuditReport& report) {
    QMap<QString, qint64> kinds;
    for (const AreaFindings& area : report.areas) {
        if (!area.error().isEmpty())
            kinds.insert(area.area() + t(": erro: ") + area.error(), 1);
        for (const Finding& finding : area.findings())
            kinds.insert(area.area() + t(": ") + finding.kind, finding.count);
    }
    return kinds;
}

QStringList examplesOf(const AuditReport& report, const QString& area, const QString& kind) {
    for (const AreaFindings& found : report.areas) {
        for (const Finding& finding : found.findings()) {
            if (found.area() == area && finding.kind == kind)
                return finding.examples;
        }
    }
    return {};
}

QString firstText(store::Connection& connection, const QString& sql) {
    const QList<store::Record> found = test::rows(connection, sql);
    return found.isEmpty() ? QString() : found.first().text(found.first().qtRecord().fieldName(0));
}

// A demo installation, synchronized by the program's own steps in the
// cycle's order, as many times as asked.
class AuditTest : public DemoTest {
protected:
    void synchronize() {
        sales::dailySummariesImport(db(), clock, nullptr)();
        for (app::StepId id : app::kAllSteps) {
            std::unique_ptr<sync::Step> step = app::makeStep(id);
            runStep(*step);
        }
        clock.advance(60);
    }

    AuditReport audit() { return runAudit(db(), NFECF); }
};

TEST_P(AuditTest, AFreshDemoDiffersInEveryAreaAndACycleLeavesItInStep) {
    const AuditReport before = audit();
    EXPECT_FALSE(before.inStep());
    for (const AreaFindings& area : before.areas) {
        EXPECT_TRUE(area.error().isEmpty())
            << area.area().toStdString() << ": " << area.error().toStdString();
        EXPECT_FALSE(area.findings().isEmpty())
            << area.area().toStdString() << " found nothing in a fresh demo";
    }
    EXPECT_EQ(before.areas.size(), 9);

    synchronize();
    const AuditReport after = audit();
    EXPECT_TRUE(after.inStep()) << after.text().toStdString();
}

// Drift planted in a synchronized installation: a price changed at the till,
// a client's person removed from the counter, a receipt that never reached
// the back office, the stock movements of an imported receipt removed, and a
// quantity off at the till. The audit names each; the next cycle mends what
// it can (the receipt, the quantities), and the rest stays listed.
TEST_P(AuditTest, PlantedDriftIsFoundAndWhatTheCycleMendsVanishes) {
    // Twice: products stamped in the first run's own second go once more.
    synchronize();
    synchronize();
    ASSERT_TRUE(audit().inStep());
    store::Databases& d = db();

    const QString priced = firstText(d.paf, t("SELECT Codigo_Interno FROM Produto ORDER BY Codigo_Interno"));
    execute(d.paf, t("UPDATE Produto SET VALOR_VENDA = VALOR_VENDA + 1.25 WHERE Codigo_Interno = :C"),
            {{t("C"), priced}});
    // A client without orders: the pre-sales step would create an ordering
    // client's person again.
    QSet<QString> ordering;
    for (const store::Record& row : test::rows(d.confeccao, t("SELECT Cliente FROM Pedidos")))
        ordering.insert(row.text(t("Cliente")));
    QString client;
    for (const store::Record& row : test::rows(
             d.balcao,
             t("SELECT ClienteDorvak FROM Pessoa WHERE ClienteDorvak IS NOT NULL ORDER BY ClienteDorvak"))) {
        if (!ordering.contains(row.text(t("ClienteDorvak")))) {
            client = row.text(t("ClienteDorvak"));
            break;
        }
    }
    ASSERT_FALSE(client.isEmpty());
    execute(d.balcao, t("DELETE FROM Pessoa WHERE ClienteDorvak = :C"), {{t("C"), client}});
    const QString counted =
        firstText(d.paf, t("SELECT Codigo_Interno FROM Produto WHERE Qtd_Estoque IS NOT NULL "
                           "ORDER BY Codigo_Interno DESC"));
    execute(d.paf, t("UPDATE Produto SET Qtd_Estoque = Qtd_Estoque + 7 WHERE Codigo_Interno = :C"),
            {{t("C"), counted}});

    // Two imported receipts: the first as if it never went, the second with
    // its stock movements gone.
    const QString records = QString::fromLatin1(sales::importRecordTable);
    const QList<store::Record> imported = test::rows(
        d.confeccao, t("SELECT ID_ECF_Venda_Cabecalho, COO, Chave FROM %1 ORDER BY COO").arg(records));
    ASSERT_GE(imported.size(), 2);
    const QString lostKey = imported.at(0).text(t("Chave"));
    // The movements removed change the back office's count of their
    // products: the till's quantities of those differ too.
    QSet<QString> recounted{counted};
    for (const store::Record& row :
         test::rows(d.confeccao, t("SELECT Produto FROM Estoque WHERE Chave1 IN (:A, :B)"),
                    {{t("A"), lostKey}, {t("B"), imported.at(1).text(t("Chave"))}}))
        recounted.insert(row.text(t("Produto")));
    for (const char* sql :
         {"DELETE FROM Estoque WHERE Chave1 = :K", "DELETE FROM Faturamento WHERE Chave = :K",
          "DELETE FROM CAReceber WHERE Chave = :K"})
        execute(d.confeccao, t(sql), {{t("K"), lostKey}});
    execute(d.confeccao, t("DELETE FROM %1 WHERE Chave = :K").arg(records), {{t("K"), lostKey}});
    execute(d.paf, t("UPDATE ECF_Venda_Cabecalho SET Sincronizado = NULL WHERE ID = :I"),
            {{t("I"), imported.at(0).integer(t("ID_ECF_Venda_Cabecalho"))}});
    execute(d.confeccao, t("DELETE FROM Estoque WHERE Chave1 = :K"),
            {{t("K"), imported.at(1).text(t("Chave"))}});

    const AuditReport planted = audit();
    const QMap<QString, qint64> expected{
        {t("Produtos (PAF): preço diferente"), 1},
        {t("Estoque: estoque diferente"), recounted.size()},
        {t("Clientes: cliente ausente no balcão"), 1},
        {t("Cupons: cupom não importado"), 1},
        {t("Cupons: cupom importado sem movimento de estoque no retaguarda"), 1},
    };
    EXPECT_EQ(kindsOf(planted), expected) << planted.text().toStdString();
    EXPECT_TRUE(
        examplesOf(planted, t("Produtos (PAF)"), t("preço diferente")).value(0).startsWith(priced + u':'));
    EXPECT_EQ(examplesOf(planted, t("Clientes"), t("cliente ausente no balcão")), QStringList{client});
    EXPECT_TRUE(examplesOf(planted, t("Cupons"), t("cupom não importado"))
                    .value(0)
                    .startsWith(t("COO %1 ").arg(imported.at(0).integer(t("COO")))));

    synchronize();
    const AuditReport mended = audit();
    // The till's price reaches the counter: a new products step brings the
    // counter up to the point of sale, whose copy it trusts.
    const QMap<QString, qint64> left{
        {t("Produtos (PAF): preço diferente"), 1},
        {t("Produtos (balcão): preço diferente"), 1},
        {t("Clientes: cliente ausente no balcão"), 1},
        {t("Cupons: cupom importado sem movimento de estoque no retaguarda"), 1},
    };
    EXPECT_EQ(kindsOf(mended), left) << mended.text().toStdString();
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(AuditTest);

}  // namespace
}  // namespace zelvar::audit::testing

// A sales import whose server connection is killed by the server at any
// statement: the run fails, each receipt is whole or absent (and marked only
// when whole), and the next tick's run imports the rest exactly once.
#include <QMap>

#include "sales_fixture.h"
#include "store/connection_faults.h"
#include "store/error.h"

namespace zelvar::sales::testing {
namespace {

QString t(const char* text) {
    return QString::fromUtf8(text);
}

const int receiptNumbers[] = {2101, 2102, 2103, 2104};

class SalesConnectionLossTest : public SalesTest {
protected:
    void SetUp() override {
        if (GetParam() != test::Engine::MariaDb)
            GTEST_SKIP() << "a server connection";
    }

    // Four receipts in two transactions: cash with change, a card with its
    // receivable, instalments, a pre-sale whose order is tidied.
    void arrange() {
        addOrder(t("00047"), t("PV-47"), t("05"), {{470, t("05"), 3, 0}});
        addPreSale(47, QVariant(), {{101, t("L3")}, {102, t("L1")}});
        addReceipt(ReceiptSpec{.coo = 2101,
                               .client = 1,
                               .change = 7.35,
                               .items = {ItemSpec{101, 1, 42.65}},
                               .payments = {{1, 50}}});
        addReceipt(ReceiptSpec{.coo = 2102, .items = {ItemSpec{102, 3, 19.9}}, .payments = {{3, 59.7}}});
        addReceipt(ReceiptSpec{.coo = 2103,
                               .client = 2,
                               .items = {ItemSpec{103, 2, 17.45}, ItemSpec{101, 1, 31.1}},
                               .payments = {{4, 66}},
                               .instalments = {{QDate(2026, 5, 4), 2, 33}, {QDate(2026, 4, 4), 1, 33}}});
        addReceipt(ReceiptSpec{
            .coo = 2104, .preSale = 47, .items = {ItemSpec{102, 2, 23.3}}, .payments = {{1, 46.6}}});
    }

    static QString rowText(const store::Record& row, const QStringList& without) {
        QStringList values;
        for (int i = 0; i < row.qtRecord().count(); ++i) {
            if (!without.contains(row.qtRecord().fieldName(i), Qt::CaseInsensitive))
                values << (row.qtRecord().isNull(i) ? t("<null>") : row.qtRecord().value(i).toString());
        }
        return values.join(u'|');
    }

    // Every row the step writes, as sorted text; CAReceber without its
    // engine-numbered key.
    QStringList snapshot() {
        QStringList lines;
        const QList<std::pair<store::Connection*, const char*>> tables{
            {&db().confeccao, "Estoque"},    {&db().confeccao, "Faturamento"},
            {&db().confeccao, "CAReceber"},  {&db().confeccao, "Numeracao"},
            {&db().confeccao, "Pedidos"},    {&db().confeccao, "PDV"},
            {&db().confeccao, "CARPedidos"}, {&db().paf, "ECF_Venda_Cabecalho"},
            {&db().paf, "ECF_Venda_Detalhe"}};
        for (const auto& [connection, table] : tables) {
            for (const store::Record& row : rows(*connection, t("SELECT * FROM %1").arg(t(table))))
                lines << t(table) + u':' + rowText(row, {t("Chave2")});
        }
        lines.sort();
        return lines;
    }

    QStringList receiptRows(int coo) {
        QStringList lines;
        for (const auto& list : {movements(coo), invoicing(coo), receivables(coo)}) {
            for (const store::Record& row : list)
                lines << rowText(row, {t("Chave2"), t("Cancelado")});
        }
        lines.sort();
        return lines;
    }

    void expectEachReceiptWholeOrAbsent(const QMap<int, QStringList>& whole, const std::string& where) {
        for (int coo : receiptNumbers) {
            const QStringList found = receiptRows(coo);
            EXPECT_TRUE(found.isEmpty() || found == whole.value(coo)) << where << ": receipt " << coo;
            const QVariant marked =
                rows(db().paf, t("SELECT Sincronizado FROM ECF_Venda_Cabecalho WHERE COO = :C"),
                     {{t("C"), coo}})
                    .value(0)
                    .value(t("Sincronizado"));
            if (!marked.isNull())
                EXPECT_FALSE(found.isEmpty()) << where << ": receipt " << coo << " marked, not written";
        }
    }

    // What the cycle does at the next tick.
    void nextTick() {
        for (store::Connection* connection : {&db().confeccao, &db().paf, &db().paf2, &db().balcao})
            connection->closeIfLost();
    }
};

TEST_P(SalesConnectionLossTest,
       AKillAtAnyStatementLeavesEachReceiptWholeOrAbsentAndTheNextTickImportsTheRest) {
    arrange();
    test::ConnectionKiller killer;
    const test::ConnectionKiller::Hook backOfficeCount = killer.killBeforeStatement(db().confeccao, -1);
    const test::ConnectionKiller::Hook pointOfSaleCount = killer.killBeforeStatement(db().paf2, -1);
    db().confeccao.setStatementHook(backOfficeCount.function);
    db().paf2.setStatementHook(pointOfSaleCount.function);
    runStep(2);
    db().confeccao.setStatementHook({});
    db().paf2.setStatementHook({});
    const QStringList expected = snapshot();
    QMap<int, QStringList> whole;
    for (int coo : receiptNumbers) {
        whole.insert(coo, receiptRows(coo));
        ASSERT_FALSE(whole.value(coo).isEmpty()) << coo;
    }
    ASSERT_GT(*backOfficeCount.count, 10);

    for (const bool backOffice : {true, false}) {
        const int statements = backOffice ? *backOfficeCount.count : *pointOfSaleCount.count;
        for (int n = 0; n < statements; ++n) {
            const std::string where = (backOffice ? "Confeccao" : "PAF2") +
                                      std::string(", killed before statement ") + std::to_string(n);
            SCOPED_TRACE(where);
            reset();
            arrange();
            store::Connection& killed = backOffice ? db().confeccao : db().paf2;
            killed.setStatementHook(killer.killBeforeStatement(killed, n).function);
            EXPECT_THROW(runStep(2), store::DbError);
            killed.setStatementHook({});
            nextTick();
            expectEachReceiptWholeOrAbsent(whole, where);
            runStep(2);
            EXPECT_EQ(snapshot(), expected);
            if (HasFailure())
                return;
        }
    }
}

ZELVAR_INSTANTIATE_FOR_ENGINES(SalesConnectionLossTest);

}  // namespace
}  // namespace zelvar::sales::testing

#include <QMap>

#include "sales/imported_receipts.h"
#include "sales_fixture.h"
#include "store/error.h"
#include "support/statement_log.h"

namespace zelvar::sales::testing {
namespace {

QString t(const char* text) {
    return QString::fromUtf8(text);
}

const int receiptNumbers[] = {1000, 1001, 1002, 1003, 1004};

// Five receipts in three transactions of two: cash with change, a card with
// its receivable, instalments, a pre-sale whose order is tidied, a cancelled
// one; and an earlier receipt cancelled now.
class FaultInjection : public SalesTest {
protected:
    void arrange() {
        addOrder(t("00043"), t("PV-43"), t("05"), {{430, t("05"), 3, 0}});
        addPreSale(43, QVariant(), {{101, t("L1")}, {101, t("L2")}});
        addReceipt(ReceiptSpec{
            .coo = 1000, .client = 1, .change = 20, .items = {ItemSpec{101, 1, 80}}, .payments = {{1, 100}}});
        addReceipt(ReceiptSpec{.coo = 1001, .items = {ItemSpec{102, 2, 25}}, .payments = {{3, 50}}});
        addReceipt(ReceiptSpec{.coo = 1002,
                               .client = 2,
                               .items = {ItemSpec{101, 1, 30}, ItemSpec{103, 1, 30}},
                               .payments = {{4, 60}},
                               .instalments = {{QDate(2026, 4, 10), 1, 30}, {QVariant(), 2, 30}}});
        addReceipt(
            ReceiptSpec{.coo = 1003, .preSale = 43, .items = {ItemSpec{101, 2, 40}}, .payments = {{1, 80}}});
        addReceipt(ReceiptSpec{.coo = 1004, .cancelled = true, .payments = {{3, 50}}});
        const int earlier = addReceipt(ReceiptSpec{.coo = 900, .cancelled = true, .payments = {{3, 50}}});
        rows(db().paf, t("UPDATE ECF_Venda_Cabecalho SET Sincronizado = 'T' WHERE ID = :ID"),
             {{t("ID"), earlier}});
    }

    // Every row the step writes, as sorted text, with the order lines and
    // the import records.
    QStringList snapshot() {
        return SalesTest::snapshot(
            {{&db().confeccao, "MovimentoPedidos"}, {&db().confeccao, "CupomImportadoDorvak"}});
    }

    // What a failure left behind: each receipt whole or absent, marked only
    // when whole, its import record there exactly when its rows are, and the
    // order behind the pre-sale gone only with its receipt.
    void expectNothingHalfWritten(const QMap<int, QStringList>& whole, const QString& where) {
        ensureImportRecord(db().confeccao);  // a failure may come before the step created it
        for (int coo : receiptNumbers) {
            const QStringList found = receiptRows(coo);
            EXPECT_TRUE(found.isEmpty() || found == whole.value(coo))
                << where.toStdString() << ": receipt " << coo;
            const QVariant marked = receiptMark(coo);
            if (!marked.isNull()) {
                EXPECT_FALSE(found.isEmpty())
                    << where.toStdString() << ": receipt " << coo << " marked, not written";
            }
            const bool recorded =
                !rows(db().confeccao, t("SELECT * FROM CupomImportadoDorvak WHERE COO = :C"), {{t("C"), coo}})
                     .isEmpty();
            EXPECT_EQ(recorded, !found.isEmpty())
                << where.toStdString() << ": receipt " << coo << " recorded only with its rows";
            if (coo == 1003) {
                const bool orderGone =
                    rows(db().confeccao, t("SELECT * FROM Pedidos WHERE Chave = '00043'")).isEmpty();
                EXPECT_EQ(orderGone, !found.isEmpty()) << where.toStdString();
            }
        }
    }
};

TEST_P(FaultInjection, AFailureAtAnyStatementThenACleanRunImportsEveryReceiptExactlyOnce) {
    arrange();
    test::StatementLog backOfficeCount, pointOfSaleCount;
    backOfficeCount.attach(db().confeccao);
    pointOfSaleCount.attach(db().paf2);
    runStep(2);
    db().confeccao.setStatementHook({});
    db().paf2.setStatementHook({});
    const QStringList expected = snapshot();
    QMap<int, QStringList> whole;
    for (int coo : receiptNumbers)
        whole.insert(coo, receiptRows(coo));
    ASSERT_GT(backOfficeCount.size(), 10);
    ASSERT_GT(pointOfSaleCount.size(), 5);

    for (const bool backOffice : {true, false}) {
        const int statements = backOffice ? backOfficeCount.size() : pointOfSaleCount.size();
        for (int n = 0; n < statements; ++n) {
            const QString where = t("%1, statement %2").arg(backOffice ? t("Confeccao") : t("PAF2")).arg(n);
            reset();
            arrange();
            store::Connection& failing = backOffice ? db().confeccao : db().paf2;
            test::StatementLog fault;
            fault.failWhen = test::StatementLog::from(n);
            fault.failure = test::StatementLog::dropConnection();
            fault.attach(failing);
            EXPECT_THROW(runStep(2), store::DbError) << where.toStdString();
            failing.setStatementHook({});
            expectNothingHalfWritten(whole, where);
            runStep(2);
            EXPECT_EQ(snapshot(), expected) << where.toStdString();
            if (HasFailure())
                return;
        }
    }
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(FaultInjection);

}  // namespace
}  // namespace zelvar::sales::testing

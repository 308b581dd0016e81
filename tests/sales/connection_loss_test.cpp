// A sales import whose server connection is killed by the server at any
// statement: the run fails, each receipt is whole or absent (and marked only
// when whole), and the next tick's run imports the rest exactly once.
#include <QMap>

#include "sales_fixture.h"
#include "store/error.h"
#include "support/connection_faults.h"

namespace zelvar::sales::testing {
namespace {

QString t(const char* text) {
    return QString::fromUtf8(text);
}

// The COO numbers that arrange writes; the whole-or-absent check walks exactly these.
const int receiptNumbers[] = {2101, 2102, 2103, 2104};

class SalesConnectionLossTest : public SalesTest {
protected:
    // Engines whose traits lack server connections skip the test before anything is arranged.
    void SetUp() override {
        if (!test::traits(GetParam()).hasServerConnections)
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

    // A receipt's rows must be either none or exactly those of the uninterrupted run. A receipt
    // marked as imported must have rows, so neither half a receipt nor a mark without rows passes.
    void expectEachReceiptWholeOrAbsent(const QMap<int, QStringList>& whole, const std::string& where) {
        for (int coo : receiptNumbers) {
            const QStringList found = receiptRows(coo);
            EXPECT_TRUE(found.isEmpty() || found == whole.value(coo)) << where << ": receipt " << coo;
            const QVariant marked = receiptMark(coo);
            if (!marked.isNull()) {
                EXPECT_FALSE(found.isEmpty()) << where << ": receipt " << coo << " marked, not written";
            }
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
    test::StatementLog backOfficeCount, pointOfSaleCount;
    // A first, uninterrupted run counts the statements each connection sends. Those counts bound
    // the kill points tried below, and its snapshot and per-receipt rows become the expected end
    // state.
    backOfficeCount.attach(db().confeccao, test::StatementLog::Threads::Attaching);
    pointOfSaleCount.attach(db().paf2, test::StatementLog::Threads::Attaching);
    runStep(2);
    db().confeccao.setStatementHook({});
    db().paf2.setStatementHook({});
    const QStringList expected = snapshot();
    QMap<int, QStringList> whole;
    for (int coo : receiptNumbers) {
        whole.insert(coo, receiptRows(coo));
        ASSERT_FALSE(whole.value(coo).isEmpty()) << coo;
    }
    ASSERT_GT(backOfficeCount.size(), 10);

    // For each of the two connections, the run starts again from a fresh arrange and is killed
    // before statement n, for every n the clean run sent.
    for (const bool backOffice : {true, false}) {
        const int statements = backOffice ? backOfficeCount.size() : pointOfSaleCount.size();
        for (int n = 0; n < statements; ++n) {
            const std::string where = (backOffice ? "Confeccao" : "PAF2") +
                                      std::string(", killed before statement ") + std::to_string(n);
            SCOPED_TRACE(where);
            reset();
            arrange();
            store::Connection& killed = backOffice ? db().confeccao : db().paf2;
            test::StatementLog killing;
            killer.killBeforeStatement(killing, killed, n);
            EXPECT_THROW(runStep(2), store::DbError);
            // The killing hook is removed before the retry, so the next tick's run is not killed
            // again.
            killed.setStatementHook({});
            nextTick();
            expectEachReceiptWholeOrAbsent(whole, where);
            // The retry must end exactly where the clean run did: no row missing and no receipt
            // imported twice.
            runStep(2);
            EXPECT_EQ(snapshot(), expected);
            // Stops at the first failing kill point rather than repeating the failure for every
            // later one.
            if (HasFailure())
                return;
        }
    }
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(SalesConnectionLossTest);

}  // namespace
}  // namespace zelvar::sales::testing

#include "sales/sales_step.h"
#include "sales_fixture.h"
#include "sync/step.h"

namespace zelvar::sales::testing {
namespace {

using SalesStop = SalesTest;

// A stop asked for while the sales step runs ends it after the batch in
// progress: the receipts of the batches done are whole in the back office and
// marked, the others untouched and waiting; the next run imports them.
TEST_P(SalesStop, AStopBetweenBatchesLeavesEachReceiptWholeOrUntouched) {
    QList<int> headers;
    for (int coo = 2001; coo <= 2005; ++coo)
        headers << addReceipt(
            {.coo = coo, .items = {ItemSpec{.quantity = 2, .price = 12.5}}, .payments = {{1, 25}}});
    int asked = 0;
    sync::StepContext context{db(),     0,
                              ManterOS, clock,
                              {},       std::nullopt,
                              {},       [&asked] { return ++asked > 2; }};  // two batches, then stop
    EXPECT_THROW(SalesStep(2).run(context), sync::Stopped);
    EXPECT_EQ(context.report.receipts(), 4);

    const auto whole = [this](int coo) { return movements(coo).size() == 1 && invoicing(coo).size() == 1; };
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(whole(2001 + i)) << 2001 + i;
        EXPECT_EQ(mark(headers[i]).toString(), QStringLiteral("T")) << 2001 + i;
    }
    EXPECT_TRUE(movements(2005).isEmpty() && invoicing(2005).isEmpty())
        << "the receipt after the stop is untouched";
    EXPECT_NE(mark(headers[4]).toString(), QStringLiteral("T"));

    runStep();
    EXPECT_TRUE(whole(2005)) << "the next run imports the rest";
    EXPECT_EQ(mark(headers[4]).toString(), QStringLiteral("T"));
    EXPECT_TRUE(whole(2001)) << "and nothing twice";
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(SalesStop);

}  // namespace
}  // namespace zelvar::sales::testing

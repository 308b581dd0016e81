#pragma once

#include "app/step.h"

namespace zelvar::sales {

// The sales step, handler of BBVendas: imports the finished receipts of the
// point of sale into the back office (ReceiptImporter), then carries the
// receipt cancellations over (applyCancellations). The cycle keeps BBVendas
// disabled while it runs and restores it and the busy flag however it ends.
//
// Throws store::DbError at the first failure; receipts of batches committed
// and marked before it stay imported, the batch in progress is left as
// ReceiptImporter describes, and the next run carries on from there.
class SalesStep : public app::Step {
public:
    // receiptsPerTransaction: how many receipts share one back-office
    // transaction (at least 1).
    explicit SalesStep(int receiptsPerTransaction = 100);
    void run(app::StepContext& context) override;

private:
    int receiptsPerTransaction_;
};

}  // namespace zelvar::sales

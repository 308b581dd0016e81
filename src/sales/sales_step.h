#pragma once

#include "sync/step.h"

namespace zelvar::sales {

// Receipts per back-office transaction unless the step is told otherwise.
inline constexpr int kReceiptsPerTransaction = 500;

// The sales step, handler of BBVendas: imports the finished receipts of the
// point of sale into the back office (ReceiptImporter), then carries the
// receipt cancellations over (applyCancellations). The cycle keeps BBVendas
// disabled while it runs and restores it and the busy flag however it ends.
//
// The back-office table of import records is created at the first run that
// needs it. A lost connection ends the step at once (store::DbError); receipts
// of batches committed and marked before it stay imported, the batch in
// progress is left as ReceiptImporter describes, and the next run carries on
// from there. Receipts the back office refuses, and cancellations that cannot
// be carried over exactly, are left for the next run and reported at the end,
// after everything else was done: the step then throws store::DbError(Data)
// naming each of them (receipt number, printer, reason).
class SalesStep : public sync::Step {
public:
    // receiptsPerTransaction: how many receipts share one back-office
    // transaction (at least 1). 500 by default: every batch costs a dozen
    // statements whatever its size and, on MariaDB, a bulk load per table,
    // so a store back from days offline imports a tenth to a fifth faster
    // than with batches of 100 (and a Paradox back office, which reads a
    // changed table again after each commit, three times faster), while a
    // batch's transaction, and its hold on the key counter, still lasts
    // about a tenth of a second on a server.
    explicit SalesStep(int receiptsPerTransaction = kReceiptsPerTransaction);
    void run(sync::StepContext& context) override;

private:
    int receiptsPerTransaction_;
};

}  // namespace zelvar::sales

#pragma once

#include <QDateTime>

#include "app/step.h"
#include "export/product_run.h"
#include "export/product_values.h"
#include "store/connection.h"

namespace zelvar::exporting {

// The products button: copies the back-office products changed since the
// last run into the point of sale's Produto, inserting new ones and
// rewriting known ones, with their derived prices and fiscal codes, and the
// same products into the counter's Produto when the counter is in use.
//
// Stamps unstamped back-office products first, then selects those stamped
// after the threshold: the newest back-office stamp the point of sale holds
// (every copy carries its product's stamp), so the step keeps no state of its
// own and a run with nothing changed reads no product row. On failure the
// batches committed before stay in both targets, and since batches go in
// stamp order the threshold never passes a product left out: the next run
// writes the rest (see ProductRun).
class ProductsExport final : public app::Step {
public:
    // batchProducts: products per batch at least; route: how the counter is
    // written (see ProductRun).
    explicit ProductsExport(int batchProducts = kDefaultBatchProducts, CounterRoute route = CounterRoute::Automatic)
        : batchProducts_(batchProducts), route_(route) {}
    void run(app::StepContext& context) override;

    static constexpr int kDefaultBatchProducts = 10000;

private:
    int batchProducts_;
    CounterRoute route_;
};

// The ICMS rates of the company's state; all 0 when the state has no row.
StateRates readStateRates(store::Connection& backOffice);
// Gives every back-office product without Sincronizacao the stamp now.
void stampUnstampedProducts(store::Connection& backOffice, const QDateTime& now);
// The newest back-office stamp the point of sale's products carry; the zero
// date when none does.
QDateTime readThreshold(store::Connection& pointOfSale);

}  // namespace zelvar::exporting

#pragma once

#include <QDateTime>
#include <optional>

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
// Stamps unstamped back-office products first. The first run of the program
// (and the first after the counter comes into use) brings both targets in
// step whatever their stamps say (see productsOutOfStep); every later run
// selects the products stamped after the newest back-office stamp written so
// far, kept in memory, so that no other writer's stamp hides a change. A run
// with nothing changed reads no product row. On failure the batches
// committed before stay in both targets and the threshold stays where it
// was: the next run writes the rest (see ProductRun).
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
    std::optional<QDateTime> threshold_;  // set once both targets are in step
    bool counterInUse_ = false;           // when threshold_ was set
};

// The ICMS rates of the company's state; all 0 when the state has no row.
StateRates readStateRates(store::Connection& backOffice);
// Gives every back-office product without Sincronizacao the stamp now.
void stampUnstampedProducts(store::Connection& backOffice, const QDateTime& now);

}  // namespace zelvar::exporting

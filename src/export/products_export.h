#pragma once

#include <QDateTime>

#include "export/product_run.h"
#include "export/product_values.h"
#include "store/connection.h"
#include "sync/step.h"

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
// writes the rest (see ProductRun). A first export, into targets that hold
// no product, goes in code order in one transaction instead: a failure
// leaves both targets empty, and the next run is a first export again.
//
// The counter keeps no stamp: at the program's first run, and at the first
// run after one without the counter (not in use, or its connection lost), it
// is first brought up to the point of sale (CounterCatchUp). A product the
// counter cannot take, because it gave the point of sale's ID to another
// product, is left out of the counter while the others go through, and the
// step then fails naming it, at every run until it is resolved.
class ProductsExport final : public sync::Step {
public:
    // batchProducts: products per batch at least; route: how the counter is
    // written (see ProductRun).
    explicit ProductsExport(int batchProducts = kDefaultBatchProducts,
                            CounterRoute route = CounterRoute::Automatic)
        : batchProducts_(batchProducts), route_(route) {}
    void run(sync::StepContext& context) override;

    static constexpr int kDefaultBatchProducts = 10000;

private:
    void runProducts(sync::StepContext& context);
    QList<CounterConflict> exportChanged(sync::StepContext& context);
    QList<CounterConflict> catchUpCounter(sync::StepContext& context);

    int batchProducts_;
    CounterRoute route_;
    bool counterBehind_ = true;     // the counter may lack what the point of sale received
    QStringList counterConflicts_;  // products the last run could not write to the counter
    QString stampsRefusal_;         // why this run could not stamp Cad_Produtos
};

// The ICMS rates of the company's state; all 0 when the state has no row.
StateRates readStateRates(store::Connection& backOffice);
// Gives every back-office product without Sincronizacao the stamp now.
// Where the back office refuses to write Cad_Produtos, stamps nothing and
// returns the refusal (see failIfStampsRefused); empty otherwise.
QString stampUnstampedProducts(store::Connection& backOffice, const QDateTime& now);
// The newest back-office stamp the point of sale's products carry, with its
// fraction of a second where the point of sale keeps one; the zero date when
// none does.
QDateTime readThreshold(store::Connection& pointOfSale);
// Empties the point of sale's stamps later than the clock and its tolerance;
// returns the rows changed.
int clearStampsAhead(store::Connection& pointOfSale, const QDateTime& runClock);

}  // namespace zelvar::exporting

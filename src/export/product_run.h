#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "export/counter_catch_up.h"
#include "export/counter_products.h"
#include "export/product_placement.h"
#include "export/product_table.h"
#include "export/product_values.h"
#include "store/transaction.h"
#include "sync/step_report.h"

namespace zelvar::exporting {

// How the counter's products are written.
enum class CounterRoute {
    Automatic,      // through the point of sale when it reaches the counter as mini
    OwnConnection,  // always through the counter's own connection
};

// How a run's writes are committed.
enum class Transactions {
    PerBatch,  // batch by batch, the products read in stamp order
    WholeRun,  // once, at the end; the batches are only sent as they fill
};

// The point of sale's units of measure (Unidade_Produto), in ID order.
UnitTable readUnits(store::Connection& pointOfSale);

// The writing half of one products run: derives each selected product's
// values and writes it to the point of sale and, when given, the counter.
//
// Products are written in batches inside transactions: a product is written
// whole or not at all. A batch ends only between two different back-office
// stamps, and products come in stamp order, so the point of sale's largest
// stamp (the next run's threshold) never passes a product that is not
// written yet: after a failure the next run selects exactly what is missing.
//
// When the point of sale reaches the counter as mini, both targets are
// written in the point of sale's one transaction. Otherwise the counter has a
// transaction of its own, committed first: a failure between the two commits
// leaves the batch in the counter only, and the next run writes it again to
// both under the same IDs (see ProductPlacement).
//
// A run may instead be written as one batch (Transactions::WholeRun), its
// rows still sent a batch at a time, its products read in any order: a
// failure leaves nothing of it, save, over the counter's own connection, the
// counter's commit when the point of sale's then fails.
class ProductRun {
public:
    // counter: nullptr when the counter is not in use. A batch holds at
    // least batchProducts products and runs on to the next change of stamp.
    // runClock: this machine's time at the start of the run; a product
    // stamped later is written with it instead (see write()). Reads the point
    // of sale's units. Throws store::DbError.
    ProductRun(store::Connection& pointOfSale, store::Connection* counter, std::int32_t installationNumber,
               const StateRates& rates, int batchProducts, const QDateTime& runClock,
               CounterRoute route = CounterRoute::Automatic,
               Transactions transactions = Transactions::PerBatch);

    // Finds the run's products in the targets and numbers the new ones; codes
    // in code order.
    void place(const QStringList& codesInOrder);
    // Writes one selected product, in selection order. A product stamped
    // after the run's clock is written with the run's clock as its stamp, so
    // that a wrong stamp far ahead (9999-12-31) never becomes the threshold
    // and hides the changes made until then; it is selected again next run.
    void write(const ProductValues& product);
    // Commits the last batch.
    void finish();

    // What the run wrote, for the window.
    QString summary() const;
    // What the run wrote, table by table, into the step's report.
    void reportTo(sync::StepReport& report) const;
    // The products stamped more than kStampAheadToleranceSeconds after the
    // run's clock, with their back-office stamps.
    const QList<std::pair<QString, QDateTime>>& stampsAhead() const { return stampsAhead_; }
    // The products the counter could not take (see CounterProducts::write).
    const QList<CounterConflict>& counterConflicts() const { return counterConflicts_; }
    // What deriving a product's values takes: the installation number, the
    // state's rates and the point of sale's units (read by the constructor).
    const DerivationContext& derivation() const { return derivation_; }

private:
    void writePointOfSale(const ProductValues& product, Placement& placement);
    void beginBatch();
    void endBatch();
    void commitBatch();
    void flushQueued();

    store::Connection& pointOfSale_;
    store::Connection* counter_;
    UnitTable units_;
    DerivationContext derivation_;
    ProductPlacement placement_;
    ProductTable pointOfSaleTable_;
    std::optional<CounterProducts> counterProducts_;
    std::optional<store::Transaction> counterTransaction_;
    std::optional<store::Transaction> pointOfSaleTransaction_;
    int queueRound_ = 1;  // placements queued since the last flush carry it
    Transactions transactions_;
    int batchSize_;
    int batchProducts_ = 0;
    qint64 batchLastStamp_ = 0;
    int products_ = 0;
    int inserted_ = 0;
    int rewritten_ = 0;
    QList<CounterConflict> counterConflicts_;
    QDateTime runClock_;
    qint64 runClockOrder_;
    QList<std::pair<QString, QDateTime>> stampsAhead_;
};

}  // namespace zelvar::exporting

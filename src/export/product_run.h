#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "export/counter_products.h"
#include "export/product_placement.h"
#include "export/product_table.h"
#include "export/product_values.h"
#include "store/transaction.h"

namespace zelvar::exporting {

// The writing half of one products run: derives each selected product's
// values and writes it to the point of sale and, when given, the counter.
//
// Products are written in batches, each inside one transaction per target: a
// product is written whole or not at all. A batch ends only between two
// different back-office stamps, and products come in stamp order, so the
// point of sale's largest stamp (the next run's threshold) never passes a
// product that is not written yet: after a failure the next run selects
// exactly what is missing. The counter commits before the point of sale: a
// failure between the two commits leaves the batch in the counter only, and
// the next run writes it again to both under the same IDs (see
// ProductPlacement).
class ProductRun {
public:
    // counter: nullptr when the counter is not in use. A batch holds at
    // least batchProducts products and runs on to the next change of stamp.
    // Reads the point of sale's units. Throws store::DbError.
    ProductRun(store::Connection& pointOfSale, store::Connection* counter, std::int32_t installationNumber,
               const StateRates& rates, int batchProducts);

    // Finds the run's products in the targets and numbers the new ones; codes
    // in code order.
    void place(const QStringList& codesInOrder);
    // Writes one selected product (a back-office row), in selection order.
    void write(const store::Record& row);
    // Commits the last batch.
    void finish();

    // What the run wrote, for the window.
    QString summary() const;

private:
    void writePointOfSale(const ProductValues& product, Placement& placement);
    void beginBatch();
    void commitBatch();
    void flushQueued();

    store::Connection& pointOfSale_;
    store::Connection* counter_;
    UnitTable units_;
    DerivationContext derivation_;
    ProductPlacement placement_;
    ProductTable pointOfSaleTable_;
    std::optional<CounterProducts> counterProducts_;
    std::optional<ProductColumns> columns_;
    std::optional<store::Transaction> counterTransaction_;
    std::optional<store::Transaction> pointOfSaleTransaction_;
    QSet<QString> queuedCodes_;  // inserted in this batch, still queued
    int batchSize_;
    int batchProducts_ = 0;
    QDateTime batchLastStamp_;
    int products_ = 0;
    int inserted_ = 0;
    int rewritten_ = 0;
    int counterSkipped_ = 0;
};

}  // namespace zelvar::exporting

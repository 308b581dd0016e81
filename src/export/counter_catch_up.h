#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "store/catalogue.h"
#include "store/connection.h"
#include "store/error.h"
#include "sync/step.h"

namespace zelvar::exporting {

// A product the counter cannot take: the counter lacks it and holds another
// product under the point of sale's ID.
struct CounterConflict {
    QString code;    // the product the counter lacks
    qint64 id = 0;   // its point-of-sale ID
    QString holder;  // the counter's product under that ID
};

// The failure that reports the products the counter could not take, after
// every other product was written.
sync::ItemsLeftOut counterConflictError(const QList<CounterConflict>& conflicts);

// Brings the counter's Produto up to the point of sale's: a product the
// counter lacks is added under the point of sale's ID, a product whose
// columns differ is rewritten with the point of sale's values (texts cut to
// the counter's widths), and nothing else is written. For a counter that
// missed products while it was out of reach: the products step selects only
// what changed since, and the counter keeps no stamp of its own.
//
// Both tables are read once and compared in memory; the writes go through
// the counter's connection in one transaction, so a failure leaves the
// counter as it was.
class CounterCatchUp {
public:
    CounterCatchUp(store::Connection& pointOfSale, store::Connection& counter);

    // Compares every point-of-sale product with a code, or only those of
    // codes (which must be few: a few hundred). Throws store::DbError.
    void run(const std::optional<QStringList>& codes = std::nullopt);

    int inserted() const { return inserted_; }
    int rewritten() const { return rewritten_; }
    // The products left out because the counter gave their ID to another.
    const QList<CounterConflict>& conflicts() const { return conflicts_; }

private:
    void write(const store::TableInfo& table, const QList<QVariantList>& inserts,
               const QList<QVariantList>& rewrites);

    store::Connection& pointOfSale_;
    store::Connection& counter_;
    int inserted_ = 0;
    int rewritten_ = 0;
    QList<CounterConflict> conflicts_;
};

}  // namespace zelvar::exporting

#pragma once

#include <QList>
#include <memory>
#include <optional>

#include "export/product_placement.h"
#include "export/product_table.h"

namespace zelvar::exporting {

// Whether the point of sale's connection reaches the counter's own database
// as the schema "mini": the database mini on the same server, or the
// counter's SQLite file attached as mini. Both connections must be open.
bool reachesCounterAsMini(store::Connection& pointOfSale, store::Connection& counter);

// The counter's half of the products export: every product the point of sale
// receives, under the point of sale's ID, with the counter's own widths (GTIN
// 14). The counter keeps no stamp and no tax amount.
//
// Written either through the counter's own connection, or, when the point of
// sale reaches the counter as mini, through the point of sale's connection,
// inside its transaction; a product the point of sale has just received is
// then written with the same values as the point of sale's row: loaded
// again from the point of sale's own load file when all its new rows went
// in one load, else copied from its rows on the server.
class CounterProducts {
public:
    // Writes through the counter's own connection. Throws store::DbError.
    explicit CounterProducts(store::Connection& counter);
    // Writes through the point of sale's connection into mini.Produto.
    // Throws store::DbError.
    CounterProducts(store::Connection& pointOfSale, store::Connection& counter);

    // Whether this writes through the point of sale's connection.
    bool throughPointOfSale() const { return throughPointOfSale_; }

    // Writes one product after its point-of-sale write: rewrites the counter
    // row with its code, or adds it under placement.id (copied when the
    // point of sale has just inserted it and writes go through the point of
    // sale). A product whose ID the counter gave to another product is left
    // out, and false returned. Marks the placement as held by the counter.
    bool write(const ProductValues& product, Placement& placement, bool insertedInPointOfSale);
    // Sends the queued inserts and copies: after the point of sale's own
    // inserts, which copies read; pointOfSale: the table that sent them.
    // Throws store::DbError.
    void flush(ProductTable& pointOfSale);

    int rewritten() const { return rewritten_; }
    int inserted() const { return inserted_; }

private:
    void copyFromPointOfSale(const QList<qint64>& ids, bool withScaleCode);
    bool reloadFromPointOfSale(ProductTable& pointOfSale, qsizetype rows, bool withScaleCode);
    QString copyStatement(bool withScaleCode, qsizetype ids) const;

    store::Connection& writer_;
    bool throughPointOfSale_;
    store::TableInfo counterTable_;
    store::TableInfo pointOfSaleTable_;
    ProductTable table_;
    QList<qint64> copiesWithScaleCode_;
    QList<qint64> copiesWithoutScaleCode_;
    // The copies of a full list of IDs, prepared once a run: with and without
    // the scale code.
    std::unique_ptr<store::PositionalStatement> fullCopy_[2];
    int rewritten_ = 0;
    int inserted_ = 0;
};

}  // namespace zelvar::exporting

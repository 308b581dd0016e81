#pragma once

#include <memory>

#include "export/batch_insert.h"
#include "export/product_values.h"
#include "store/query.h"
#include "store/table.h"

namespace zelvar::exporting {

// The two product tables the export writes.
enum class ProductTarget {
    PointOfSale,  // Produto of PAF: with the tax amount and the back-office stamp
    Counter,      // Produto of Balcao: neither
};

// One target's Produto as the products export writes it: a rewrite statement
// for a product it holds, queued multi-row inserts for a new one. Every text
// is cut to the target column's width, in the statement as in the insert, so
// that a strict server never refuses a product for a long text.
class ProductTable {
public:
    // writesTaxAmount: the point of sale's IMPOSTO is written (not in
    // installation 521); ignored for the counter. Throws store::DbError when
    // the table does not exist.
    ProductTable(store::Connection& connection, ProductTarget target, bool writesTaxAmount);
    ~ProductTable();
    ProductTable(const ProductTable&) = delete;
    ProductTable& operator=(const ProductTable&) = delete;

    // Rewrites every row whose Codigo_Interno equals the code exactly with the
    // product's cleaned description, prices and fiscal codes; ID, unit, scale
    // code and the constants stay. Returns the rows matched.
    int rewrite(const ProductValues& product);
    // Queues a new row under that ID, with the description as stored.
    void insert(const ProductValues& product, qint64 id);
    // Sends the queued inserts. Throws store::DbError.
    void flush();

private:
    store::Assignments rewriteValues(const ProductValues& product) const;
    store::Assignments insertValues(const ProductValues& product, qint64 id) const;
    BatchInsert& insertFor(const store::Assignments& row, bool withScaleCode);

    ProductTarget target_;
    bool writesTaxAmount_;
    store::Table table_;
    std::unique_ptr<store::Query> rewrite_;
    std::unique_ptr<BatchInsert> withScaleCode_;
    std::unique_ptr<BatchInsert> withoutScaleCode_;
};

}  // namespace zelvar::exporting

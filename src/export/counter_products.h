#pragma once

#include "export/product_placement.h"
#include "export/product_table.h"

namespace zelvar::exporting {

// The counter's half of the products export: every product the point of sale
// receives, under the point of sale's ID, with the counter's own widths (GTIN
// 14). The counter keeps no stamp and no tax amount.
class CounterProducts {
public:
    // Throws store::DbError when the counter has no Produto table.
    explicit CounterProducts(store::Connection& counter);

    // Writes one product after its point-of-sale write: rewrites the counter
    // row with its code, or queues it under placement.id. A product whose ID
    // the counter gave to another product is left out, and false returned.
    // Marks the placement as held by the counter once written.
    bool write(const ProductValues& product, Placement& placement);
    // Sends the queued inserts. Throws store::DbError.
    void flush() { table_.flush(); }

    int rewritten() const { return rewritten_; }
    int inserted() const { return inserted_; }

private:
    ProductTable table_;
    int rewritten_ = 0;
    int inserted_ = 0;
};

}  // namespace zelvar::exporting

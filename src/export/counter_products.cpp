#include "export/counter_products.h"

namespace zelvar::exporting {

CounterProducts::CounterProducts(store::Connection& counter)
    : table_(counter, ProductTarget::Counter, false) {}

bool CounterProducts::write(const ProductValues& product, Placement& placement) {
    if (placement.inCounter) {
        table_.rewrite(product);
        ++rewritten_;
        return true;
    }
    if (placement.counterIdTaken)
        return false;
    table_.insert(product, placement.id);
    placement.inCounter = true;
    ++inserted_;
    return true;
}

}  // namespace zelvar::exporting

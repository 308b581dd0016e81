#include "demo/generator.h"

#include "app/schema_upgrade.h"
#include "demo/fill.h"

namespace zelvar::demo {

Scale Scale::benchmark() {
    Scale scale;
    scale.users = 20;
    scale.sellers = 30;
    scale.products = 100000;
    scale.stockMovements = 1000000;
    scale.clients = 20000;
    scale.orders = 2000;
    scale.receipts = 5000;
    scale.summaryDays = 365;
    return scale;
}

void generate(const Target& target, const Scale& scale) {
    const Plan plan(scale);
    // The counter as the synchronizer has left it: its clients and pre-sales
    // carry the back-office keys in the columns it adds at start-up.
    app::upgradeCounterSchema(target.counter);
    fill::company(target, plan);
    fill::staff(target, plan);
    fill::products(target, plan);
    fill::stock(target, plan);
    fill::clients(target, plan);
    fill::orders(target, plan);
    fill::sales(target, plan);
    fill::summaries(target, plan);
}

}  // namespace zelvar::demo

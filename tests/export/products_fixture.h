#pragma once

#include <memory>
#include <utility>

#include "export/products_export.h"
#include "export_fixture.h"

namespace zelvar::exporting::testing {

// The products step's world: a company in SP, whose ICMS rates are 18, 12,
// 7 and 25; the point of sale's units UN (1), PC/Peça (3) and KG (4); and
// back-office products written with plain defaults.
class ProductsTest : public ExportTest {
protected:
    void SetUp() override;

    // Adds a back-office product: on the price table, active, priced 10
    // (promotional 8), unit UN, ST 000, AliquotaICMS 1 (18%), Transparencia
    // 30, stamped at 08:00; overrides replace any column.
    void addProduct(const QString& code, const QVariantHash& overrides = {});
    // Changes a back-office product's columns.
    void changeProduct(const QString& code, const QVariantHash& columns);

    // Gives both targets a product an earlier run wrote: earlierCode(), ID
    // 9000, its copy stamped 07:00, before the products added with the
    // defaults. The runs after it are then no first export: they go batch by
    // batch.
    void addEarlierExport();
    static QString earlierCode() { return QStringLiteral("OLD"); }
    // Deletes every product of both targets.
    void emptyTargets();

    // Runs the products step (with small batches when given). One step
    // object serves every run, as in the program, until restartProgram() or a
    // run with other settings.
    void runProducts(int batchProducts = 0, CounterRoute route = CounterRoute::Automatic);
    // Starts over with a new step object, as a new start of the program does.
    void restartProgram() { step_.reset(); }

    // The first row with that code in a product table, or nothing.
    std::optional<store::Record> productIn(store::Connection& connection, const QString& code);
    store::Record pointOfSaleProduct(const QString& code);
    store::Record counterProduct(const QString& code);
    // ID of the product with that code, or -1.
    qint64 idIn(store::Connection& connection, const QString& code);

private:
    std::unique_ptr<ProductsExport> step_;
    std::pair<int, CounterRoute> settings_{0, CounterRoute::Automatic};
};

}  // namespace zelvar::exporting::testing

/*
 * Creates the products named by pre-sale items in the point of sale and the counter, from the
 * items' own values. create sorts the codes and places them through placement_, which gives each
 * code an ID and tells whether the point of sale has it or the counter uses that ID for another
 * product. It then inserts the products inside one transaction per database and marks the
 * placements as present after committing. valuesOf reads the point of sale's units once per
 * object, on first use.
 */
#include "presale/missing_products.h"

#include <algorithm>

#include "export/product_run.h"
#include "export/product_table.h"
#include "store/transaction.h"

namespace zelvar::presale {

MissingProducts::MissingProducts(sync::StepContext& context)
    : context_(context), placement_(context.db.paf, &context.db.balcao) {}

exporting::ProductValues MissingProducts::valuesOf(const ItemProduct& item) {
    if (!units_)
        units_ = exporting::readUnits(context_.db.paf);
    exporting::ProductValues v;
    v.code = item.code;
    v.description = item.descricao;
    v.cleanedDescription = exporting::cleanDescription(item.descricao);
    // An item without a barcode uses its own code as the barcode.
    v.barcode = item.codigoBarras.isEmpty() ? item.code : item.codigoBarras;
    v.salePrice = item.preco;
    v.minimum = item.minimo;
    v.maximum = item.maximo;
    v.ncm = item.cf;
    v.ipi = item.ipi;
    v.iss = item.iss;
    v.pis = item.pis;
    v.cofins = item.cofins;
    v.icmsRate = item.icms;
    v.cst = item.st.left(3);
    v.substitutionCode = exporting::substitutionCode(item.st, item.icms);
    // For example, a price of 50 with transparencia 10 gives a tax amount of 5.
    v.taxAmount = item.preco * item.transparencia / 100;
    v.unitId = units_->idFor(item.unidade);
    v.scaleCode = exporting::scaleCode(item.code);
    return v;  // no stamp: see the class comment
}

int MissingProducts::create(const QList<ItemProduct>& products, LeftOut& leftOut) {
    // With no products, nothing is placed and no transaction is opened.
    if (products.isEmpty())
        return 0;
    QStringList codes;
    for (const ItemProduct& product : products)
        codes << product.code;
    std::sort(codes.begin(), codes.end());
    placement_.place(codes);

    // The tax amount is written to the point of sale except in the one installation that takes
    // none; the counter never gets it.
    const bool writesTaxAmount = context_.NFECF != exporting::kInstallationWithoutTaxAmount;
    store::Connection& pointOfSale = context_.db.paf;
    store::Connection& counter = context_.db.balcao;
    exporting::ProductTable pointOfSaleTable(pointOfSale, pointOfSale.table(QStringLiteral("Produto")),
                                             QStringLiteral("Produto"), exporting::ProductTarget::PointOfSale,
                                             writesTaxAmount);
    exporting::ProductTable counterTable(counter, counter.table(QStringLiteral("Produto")),
                                         QStringLiteral("Produto"), exporting::ProductTarget::Counter, false);
    // Both transactions are opened before any insert. Commits come only after both tables are
    // flushed, the point of sale's first.
    store::Transaction pointOfSaleTransaction(pointOfSale);
    store::Transaction counterTransaction(counter);
    int created = 0;
    int pointOfSaleRows = 0;
    for (const ItemProduct& product : products) {
        exporting::Placement& placement = placement_.of(product.code);
        // The product is reported and written to neither database, so its items can be left out by
        // the caller.
        if (placement.counterIdTaken) {
            leftOut.product(product.code,
                            QStringLiteral("o PDV o tem com o ID %1, que o balcão já usa para o produto %2")
                                .arg(placement.id)
                                .arg(placement.counterIdHolder));
            continue;
        }
        const exporting::ProductValues values = valuesOf(product);
        // A product already in the point of sale is inserted only into the counter, under the same
        // ID.
        if (!placement.inPointOfSale) {
            pointOfSaleTable.insert(values, placement.id);
            ++pointOfSaleRows;
        }
        counterTable.insert(values, placement.id);
        ++created;
    }
    pointOfSaleTable.flush();
    counterTable.flush();
    pointOfSaleTransaction.commit();
    counterTransaction.commit();
    // Placements are marked only after both commits, so an exception leaves them as they were and
    // later calls see the true state.
    for (const ItemProduct& product : products) {
        exporting::Placement& placement = placement_.of(product.code);
        if (!placement.counterIdTaken) {
            placement.inPointOfSale = true;
            placement.inCounter = true;
        }
    }
    if (pointOfSaleRows > 0)
        context_.report.inserted(sync::tableIn(pointOfSale, QStringLiteral("Produto")), pointOfSaleRows);
    if (created > 0)
        context_.report.inserted(sync::tableIn(counter, QStringLiteral("Produto")), created);
    return created;
}

}  // namespace zelvar::presale

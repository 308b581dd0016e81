#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "export/product_placement.h"
#include "export/product_values.h"
#include "presale/left_out.h"
#include "sync/step.h"

namespace zelvar::presale {

// What an order item tells of its product: the back-office product's data
// with the item's own rates and its net price.
struct ItemProduct {
    QString code;  // Produto
    QString unidade;
    QString codigoBarras;
    QString descricao;
    QString cf;
    QString st;
    double preco = 0;  // the item's net unit price
    double minimo = 0;
    double maximo = 0;
    double ipi = 0;   // the item's
    double icms = 0;  // the item's
    double iss = 0;
    double pis = 0;
    double cofins = 0;
    double transparencia = 0;
};

// Creates the products that order items name and the counter lacks, in the
// counter and the point of sale under one ID, with the values the products
// export derives, the item's net price as the sale price. The products
// export later rewrites them with the catalogue's data.
//
// A new product takes an ID free in both tables. A product the point of sale
// already holds keeps its point-of-sale row untouched, and the counter's row
// takes its ID; when the counter gave that ID to another product, the
// product is left out. The point-of-sale rows carry no stamp, so they never
// move the products export's threshold past a change it has not written.
// The point of sale's rows are committed first: a failure between the two
// commits leaves a product the counter lacks, which the next run completes
// under the same ID.
class MissingProducts {
public:
    explicit MissingProducts(sync::StepContext& context);

    // Creates the products (one per code, codes the counter lacks); the codes
    // that could not be created go to leftOut. Returns the products created.
    int create(const QList<ItemProduct>& products, LeftOut& leftOut);

private:
    exporting::ProductValues valuesOf(const ItemProduct& item);

    sync::StepContext& context_;
    std::optional<exporting::UnitTable> units_;
    exporting::ProductPlacement placement_;
};

}  // namespace zelvar::presale

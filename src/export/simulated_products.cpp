/*
 * Asks the point of sale and counter connections to keep the product rows whose inserts are only
 * simulated, and reads those rows back, whole or as codes, so that later steps of a dry run can
 * treat the products as present.
 */
#include "export/simulated_products.h"

#include "store/record.h"

namespace zelvar::exporting {

namespace {

const QStringList kKept{QStringLiteral("ID"), QStringLiteral("CODIGO_INTERNO"), QStringLiteral("GTIN"),
                        QStringLiteral("NOME"), QStringLiteral("ECF_ICMS_ST")};

}  // namespace

void keepSimulatedProducts(store::Databases& db) {
    db.paf.keepSimulatedInserts(QStringLiteral("Produto"), kKept);
    db.balcao.keepSimulatedInserts(QStringLiteral("Produto"), kKept);
}

QList<QVariantList> simulatedProducts(const store::Databases& db) {
    return db.balcao.simulatedInserts(QStringLiteral("Produto")) +
           db.paf.simulatedInserts(QStringLiteral("Produto"));
}

QStringList simulatedProductCodes(const store::Connection& connection) {
    QStringList codes;
    for (const QVariantList& row : connection.simulatedInserts(QStringLiteral("Produto")))
        codes << store::asText(row.value(1));
    return codes;
}

}  // namespace zelvar::exporting

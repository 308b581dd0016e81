#pragma once

#include <QList>
#include <QStringList>
#include <QVariantList>

#include "store/databases.h"

namespace zelvar::exporting {

// In a dry run, the products the products step would add to the point of
// sale and the counter are in neither when the pre-sales step looks for the
// products of its orders. Asks both to keep them (ID, CODIGO_INTERNO, GTIN,
// NOME, ECF_ICMS_ST) while their writes are simulated.
void keepSimulatedProducts(store::Databases& db);

// The products kept, counter's and point of sale's (a new counter row copies
// the point of sale's), one value per kept column; none unless writes are
// simulated.
QList<QVariantList> simulatedProducts(const store::Databases& db);

// The codes of the products kept for one table (the point of sale's, say).
QStringList simulatedProductCodes(const store::Connection& connection);

}  // namespace zelvar::exporting

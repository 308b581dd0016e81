#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "export/product_selection.h"
#include "store/connection.h"

namespace zelvar::exporting {

// The products that a run must write to bring both targets in step with the
// back office, whatever the targets' stamps say: the eligible products the
// point of sale lacks or holds with another back-office stamp, and those the
// counter lacks (counter: nullptr when it is not in use).
//
// The largest stamp in the point of sale cannot tell this alone: another
// writer (a product created for a pre-sale) stamps its rows with its own
// time, and a copy made before may have been left incomplete, so products
// older than that stamp would never be copied. Reads the targets' codes and
// stamps once, not their rows. Throws store::DbError.
QSet<QString> productsOutOfStep(const QList<SelectedProduct>& eligible, store::Connection& pointOfSale,
                                store::Connection* counter);

}  // namespace zelvar::exporting

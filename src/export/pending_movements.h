#pragma once

#include <QHash>
#include <QString>

#include "store/connection.h"

namespace zelvar::exporting {

// In a dry run, the stock movements the sales step would write are not in
// Estoque when the stock step recounts. Asks the back office to keep them
// (their product, quantity and cancellation) while its writes are simulated.
void keepPendingMovements(store::Connection& backOffice);

// The quantities the kept movements in force add to each product's stock;
// empty when writes are not simulated or nothing was kept.
QHash<QString, double> pendingMovements(const store::Connection& backOffice);

}  // namespace zelvar::exporting

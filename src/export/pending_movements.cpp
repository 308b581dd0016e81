/*
 * Keeps the dry run's simulated inserts into Estoque and sums them per product, so a stock recount
 * can add the movements the sales step would have written.
 */
#include "export/pending_movements.h"

#include "store/record.h"

namespace zelvar::exporting {

namespace {

const QString kMovements = QStringLiteral("Estoque");

}  // namespace

void keepPendingMovements(store::Connection& backOffice) {
    backOffice.keepSimulatedInserts(
        kMovements, {QStringLiteral("Produto"), QStringLiteral("Quantidade"), QStringLiteral("Cancelado")});
}

QHash<QString, double> pendingMovements(const store::Connection& backOffice) {
    QHash<QString, double> added;
    if (!backOffice.simulatesWrites())
        return added;
    for (const QVariantList& movement : backOffice.simulatedInserts(kMovements)) {
        // Columns come in the order kept above (product, quantity, cancellation); only rows whose
        // cancellation is "F" count, and several movements of one product add up.
        if (store::asText(movement.value(2)) == u"F")
            added[store::asText(movement.value(0))] += store::asNumber(movement.value(1));
    }
    return added;
}

}  // namespace zelvar::exporting

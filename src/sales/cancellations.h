#pragma once

#include <QString>

#include "store/connection.h"

namespace zelvar::sales {

// The text of the selection QCancelamentosTamborel: one row per item of every
// cancelled receipt whose cancellation was not yet carried over, with the
// receipt's printer serial and header ID so that a receipt is told apart from
// another printer's receipt of the same number.
QString pendingCancellationsSql();

// Carries the receipt cancellations over to the back office. For each
// cancelled receipt with pending items: its stock movements (Tipo 'Saída',
// Documento = COO, SERIALECF = its printer's serial), and the invoicing rows
// (Pedido = COO) and receivables (Criador 'P', Documento "COO n/m") that share
// a key with those movements, get Cancelado 'T'; then its pending items are
// marked at the point of sale (SincronizacaoCancelado 'T', by header ID and
// product). A receipt of another printer with the same number, and receipt
// 120 beside receipt 12, are left alone. The back-office statements may be
// repeated without harm: a failure leaves the items unmarked and the next run
// does them again.
//
// backOffice is Confeccao, pointOfSale PAF2. Returns the number of receipts
// carried over. Throws store::DbError.
int applyCancellations(store::Connection& backOffice, store::Connection& pointOfSale);

}  // namespace zelvar::sales

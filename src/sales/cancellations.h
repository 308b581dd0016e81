#pragma once

#include <QString>
#include <QStringList>

#include "store/connection.h"

namespace zelvar::sales {

// The text of the selection QCancelamentosTamborel: one row per item of every
// cancelled receipt whose cancellation was not yet carried over, with the
// items' printer serial and header ID so that a receipt is told apart from
// another printer's receipt of the same number.
QString pendingCancellationsSql();

// What carrying the cancellations over came to.
struct CancellationResult {
    int carriedOver = 0;   // receipts whose items were marked now
    QStringList failures;  // receipts left pending, each with the reason
};

// Carries the receipt cancellations over to the back office. For each
// cancelled receipt with pending items, its back-office key is found exactly:
//  - by the import's record of the receipt (header ID and printer serial);
//  - for receipts imported before the record existed, by its stock
//    movements (Tipo 'Saída', Documento = COO, SERIALECF = its own serial),
//    when they name one key;
//  - else by its invoicing rows (Pedido = COO) and receivables (Criador 'P',
//    Documento "COO n/m"), when they name one key.
// Its movements, invoicing rows and receivables of that key then get Cancelado
// 'T', and only after that are its pending items marked at the point of sale
// (SincronizacaoCancelado 'T', by header ID and product). A receipt whose rows
// the back office never had is marked all the same. A receipt whose key is
// ambiguous is left pending and reported in the result; so is nothing for a
// receipt still waiting for its import (it is cancelled once imported). The
// back-office statements may be repeated without harm.
//
// backOffice is Confeccao, pointOfSale PAF2. Throws store::DbError.
CancellationResult applyCancellations(store::Connection& backOffice, store::Connection& pointOfSale);

}  // namespace zelvar::sales

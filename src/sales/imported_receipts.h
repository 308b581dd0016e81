#pragma once

#include <QList>
#include <QSet>

#include "sales/receipt.h"
#include "store/connection.h"

namespace zelvar::sales {

// Tells which receipts the back office already holds, so that a receipt
// committed there but not yet marked at the point of sale (the program stopped
// in between) is marked and never imported twice.
//
// The marker of an imported receipt is its stock movements: every imported
// receipt has at least one item, and each of its movements carries Tipo
// 'Saída', the receipt number in Documento, the printer's serial in SERIALECF,
// the date of sale in Data and the time of sale in Placa. Number and serial
// tell receipts of two printers apart; date and time tell a printer's receipt
// from an older one of the same number.
//
// Reads the movements of a whole batch of receipts in one statement (by the
// Documento index). Returns the header IDs of the receipts found. Throws
// store::DbError.
QSet<qint64> alreadyImported(store::Connection& backOffice, const QList<Receipt>& receipts);

}  // namespace zelvar::sales

#pragma once

#include "sales/back_office_lookups.h"
#include "sales/receipt.h"

namespace zelvar::sales {

// The context of a receipt at its first row, before its key is taken:
//  - seller: the employee's Telefone; second seller, order document: empty;
//    commissions 0;
//  - with a pre-sale, the order behind it gives seller (Vendedor), second
//    seller (the line's Vendedor), commission, second commission, document;
//    without its order they stay empty and 0 (the seller too);
//  - a commission still 0 falls back to the seller's Cad_Vendedor.Comissao
//    (when neither null nor 0), else to the commission of the product of the
//    receipt's first item;
//  - client code: the first five characters (code points) of RG; with a name and no RG,
//    the back-office client of that name.
// Throws store::DbError.
ReceiptContext resolveContext(const Receipt& receipt, BackOfficeLookups& lookups);

}  // namespace zelvar::sales

#pragma once

#include "sync/step.h"

namespace zelvar::presale {

// The pre-sales button: the open back-office orders (Pedidos not cancelled,
// ER 'T', not served, with 'Saída2' items) become pre-sales of the counter,
// one header (Pre_Venda_Cabecalho, ID the order's document number) and one
// line per item (Pre_Venda_Detalhe, found by the item's key Chave2).
//
// In three stages: lines of pending pre-sales whose item left the back
// office go; the headers of the orders changed since the last run are
// written (a client the counter lacks is created first, in the counter and
// the point of sale); then the lines of the items changed since the last
// run (a product the counter lacks is created first, under one ID in both).
//
// Headers and lines carry the newer of their order's and their items'
// back-office stamps (an order's discounts change its items' net prices, its
// items make its total); the newest of each is the next run's high-water
// mark: a run reads only what the back office changed since. Orders and items that cannot be written (a
// document number with a comma, a net price that cannot be computed) are
// left out and reported; the others are written.
class PresaleStep final : public sync::Step {
public:
    void run(sync::StepContext& context) override;
};

}  // namespace zelvar::presale

#pragma once

#include "sync/step.h"

namespace zelvar::exporting {

// The sellers button: every active back-office seller (Cad_Vendedor)
// becomes a point-of-sale employee named after it with "(ven)", whose
// TELEFONE carries the seller's code (the sales import credits the seller
// through it), with an operator login of its name and "(vendedor)" cut to
// the login's width, password "~~~~".
//
// An employee of the seller's plain name without a telephone (one made for
// a back-office user) is tied to the seller instead, by its code. A seller
// is handled when its back-office stamp is later than the stamp of its
// operator row (the last run that wrote it), or when it has none; an idle
// run writes nothing. New employees and operators share one ID, free in
// both tables. Each seller is written whole or not at all.
class SellersExport final : public sync::Step {
public:
    void run(sync::StepContext& context) override;
};

}  // namespace zelvar::exporting

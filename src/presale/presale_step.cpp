#include "presale/presale_step.h"

namespace zelvar::presale {

void PresaleStep::run(sync::StepContext&) {
    throw store::DbError(store::ErrorKind::Data, QStringLiteral("pré-vendas: em construção"));
}

}  // namespace zelvar::presale

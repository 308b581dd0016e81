#pragma once

#include "sync/step.h"

namespace zelvar::exporting {

// The clients button: every active back-office client (Cad_Clientes, not a
// current account, not blocked) that the counter does not know yet by its
// code (Pessoa.ClienteDorvak) becomes a counter person and a point-of-sale
// client under one ID, free in both tables. The point of sale keeps the
// code in Cliente.RG. A known client is never rewritten; a known client
// whose point-of-sale row is missing gets it under the person's ID.
//
// Each client is written whole: its person and its point-of-sale row in one
// transaction each, the counter's committed first. The persons of a run
// carry the run's stamp (the high-water mark of the next runs) only once
// every client of the run is written, so a run that fails part-way leaves
// the rest of its clients for the next run.
class ClientsExport final : public sync::Step {
public:
    void run(sync::StepContext& context) override;
};

}  // namespace zelvar::exporting

#pragma once

#include "sync/step.h"

namespace zelvar::exporting {

// The users button: every back-office user (Splash) becomes a point-of-sale
// employee (ECF_Funcionario) with an operator login (ECF_Operador) and, when
// the counter is in use, a counter user (Usuario).
//
// A user is copied when no operator has its login yet, or when its
// back-office stamp is later than the newest stamp of the operators with its
// login (the login as the operator's column keeps it: a long name is
// compared cut, so that it is not copied again at every run). Names are
// compared exactly, letter case and trailing blanks included.
//
// Each user is written whole or not at all: its employee and operator in
// one transaction of the point of sale, its counter user in one of the
// counter, committed before the point of sale's. A failure ends the step;
// the users written before stay written and the rest wait for the next run.
class UsersExport final : public sync::Step {
public:
    void run(sync::StepContext& context) override;
};

}  // namespace zelvar::exporting

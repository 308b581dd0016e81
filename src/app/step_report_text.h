#pragma once

#include <QString>
#include <chrono>

#include "sync/step_report.h"

namespace zelvar::app {

// A duration as a store employee reads it: "0,4 s", "12 s", "1 min 48 s".
QString durationText(std::chrono::milliseconds duration);

// What a step did, in words: what moved and what it said
// ("ECF_Empresa (PAF): 1 alterado — empresa copiada"), or its error.
QString whatItDid(const sync::StepReport& report);

// One line of what a step did: the lead (its caption or name), what moved,
// what the step said and the time it took:
// "Empresa (13/12 08:15): ECF_Empresa (PAF): 1 alterado — empresa copiada (0,2 s)".
// A failed step's line gives the error instead of what moved.
QString reportLine(const QString& lead, const sync::StepReport& report);

}  // namespace zelvar::app

#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <memory>

#include "sync/step.h"

namespace zelvar::app {

// The synchronization steps, in the order of the window's buttons.
enum class StepId { Empresa, Usuarios, Vendedor, Produtos, Vendas, Estoque, Clientes, Prevendas };

inline constexpr std::size_t kStepCount = static_cast<std::size_t>(StepId::Prevendas) + 1;

// Every step, in order.
inline constexpr std::array<StepId, kStepCount> kAllSteps = {
    StepId::Empresa, StepId::Usuarios, StepId::Vendedor, StepId::Produtos,
    StepId::Vendas,  StepId::Estoque,  StepId::Clientes, StepId::Prevendas};

// The databases a step needs open for a tick to run it.
enum class StepNeeds {
    BackOfficeAndPointOfSale,  // runs in the tick's first group
    Counter,                   // runs in the second group; its button lives with the counter
};

// The button that runs the step: "BBEmpresa", ...
QString buttonName(StepId id);
// The step's name as its button shows it: "Empresa", "Usuários", ...
QString stepName(StepId id);
StepNeeds stepNeeds(StepId id);

// The step behind the button; empty when this version has none.
std::unique_ptr<sync::Step> makeStep(StepId id);

}  // namespace zelvar::app

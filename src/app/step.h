#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/clock.h"
#include "store/databases.h"
#include "store/error.h"

namespace zelvar::app {

// The synchronization steps, in the order of the window's buttons.
enum class StepId { Empresa, Usuarios, Vendedor, Produtos, Vendas, Estoque, Clientes, Prevendas };

inline constexpr StepId kAllSteps[] = {StepId::Empresa,  StepId::Usuarios, StepId::Vendedor,
                                       StepId::Produtos, StepId::Vendas,   StepId::Estoque,
                                       StepId::Clientes, StepId::Prevendas};

// The button that runs the step: "BBEmpresa", ...
QString buttonName(StepId id);
// The step's name as its button shows it: "Empresa", "Usuários", ...
QString stepName(StepId id);

// What a step works with.
struct StepContext {
    store::Databases& db;
    std::int32_t NFECF;
    const QString& ManterOS;
    const Clock& clock;
    // Tells what the step did ("3 produtos gravados"); shown where someone reads it.
    std::function<void(const QString&)> note;
    // The time the button's caption shows; left empty, the completion time.
    std::optional<QDateTime> captionTime;
};

// Thrown by a step that did all it could but had to leave some items out (a
// receipt the back office refused, a product a target refused): a failure of
// the step, reported as one at every run until it is mended, but one that
// keeps no other step of the tick from running.
class ItemsLeftOut : public store::DbError {
public:
    using store::DbError::DbError;
};

// One synchronization step: the handler of one button. Runs to its end or
// throws; the caller reports the error and restores the shared state.
class Step {
public:
    virtual ~Step() = default;
    virtual void run(StepContext& context) = 0;
};

}  // namespace zelvar::app

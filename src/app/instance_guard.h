#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "app/app_state.h"

namespace zelvar::app {

// Why this process may not run the steps now, or nothing when it holds the
// installation's lock (taken on the point of sale's database, the one every
// synchronizer of an installation shares).
struct LockRefusal {
    bool heldElsewhere = false;  // another synchronizer holds it; otherwise it could not be asked
    QString message;
};

// Takes the installation's lock when this process does not hold it yet.
std::optional<LockRefusal> holdInstallation(AppState& state);

// The cycle's guard (Cycle::setGuard): holdInstallation's message, if any.
std::function<std::optional<QString>()> installationGuard(AppState& state);

}  // namespace zelvar::app

/*
 * Takes and keeps the installation's lock on the point of sale's connection, kept in the
 * application state. holdInstallation does nothing while a held lock exists; otherwise it asks the
 * database dialect. It turns the answer into a refusal that is either "held by another" or "could
 * not ask". installationGuard wraps this for the cycle, so each guarded run first makes sure the
 * lock is still held.
 */
#include "app/instance_guard.h"

#include "app/cycle.h"
#include "store/error.h"

namespace zelvar::app {

namespace {

LockRefusal heldElsewhere(const QString& holder) {
    return {true, QStringLiteral("Outro sincronizador já trabalha nesta instalação (%1); este não executa "
                                 "nenhuma etapa enquanto aquele estiver em execução")
                      .arg(holder)};
}

LockRefusal cannotAsk(const QString& error) {
    return {false, QStringLiteral("Não foi possível obter a trava da instalação no BD do PAF; nenhuma "
                                  "etapa executada: %1")
                       .arg(error)};
}

}  // namespace

std::optional<LockRefusal> holdInstallation(AppState& state) {
    // A lock already held is kept as is: no database round trip.
    if (state.instanceLock && state.instanceLock->held())
        return std::nullopt;
    // A lock object that is no longer held is dropped before asking again, so the state never
    // keeps a stale one.
    state.instanceLock.reset();
    store::Connection& pointOfSale = state.databases.paf;
    try {
        // The connection is in use only for this scope; it ends on return and on the exception
        // path alike.
        store::ConnectionUse use(pointOfSale);
        store::LockAttempt attempt = pointOfSale.dialect().lockInstallation(pointOfSale);
        if (!attempt.lock)
            return heldElsewhere(attempt.holder);
        state.instanceLock = std::move(attempt.lock);
        return std::nullopt;
    } catch (const std::exception& e) {
        // Any failure while asking counts as "could not ask" (heldElsewhere false), not as another
        // holder.
        return cannotAsk(errorMessage(e));
    }
}

std::function<std::optional<QString>()> installationGuard(AppState& state) {
    // Captures the state by reference: the guard must not be called after that AppState is gone.
    return [&state]() -> std::optional<QString> {
        if (const std::optional<LockRefusal> refusal = holdInstallation(state))
            return refusal->message;
        return std::nullopt;
    };
}

}  // namespace zelvar::app

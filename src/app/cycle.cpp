#include "app/cycle.h"

#include <exception>

#include "app/schema_upgrade.h"
#include "store/dates.h"
#include "store/error.h"

namespace zelvar::app {

namespace {

// Sets a flag for its lifetime and puts the earlier value back however the
// scope is left.
class FlagGuard {
public:
    FlagGuard(bool& flag, bool value) : flag_(flag), previous_(flag) { flag_ = value; }
    ~FlagGuard() { flag_ = previous_; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
    bool previous_;
};

}  // namespace

// The error's message, followed by the statement that failed (shortened), so
// whoever reads it knows what and where.
QString errorMessage(const std::exception& e) {
    const auto* db = dynamic_cast<const store::DbError*>(&e);
    if (!db)
        return QString::fromUtf8(e.what());
    if (db->statement().isEmpty())
        return db->message();
    QString statement = db->statement().simplified();
    if (statement.size() > 200)
        statement = statement.left(200) + QStringLiteral("...");
    return QStringLiteral("%1 [%2]").arg(db->message().trimmed(), statement);
}

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

Cycle::Cycle(AppState& state, const Clock& clock) : state_(state), clock_(clock) {
    for (StepId id : kAllSteps) {
        captions_[index(id)] = stepName(id);
        enabled_[index(id)] = id != StepId::Clientes && id != StepId::Prevendas;
    }
}

void Cycle::setStep(StepId id, std::unique_ptr<Step> step) { steps_[index(id)] = std::move(step); }

void Cycle::setEnabled(StepId id, bool enabled) {
    if (enabled_[index(id)] == enabled)
        return;
    enabled_[index(id)] = enabled;
    if (observer_)
        observer_->buttonEnabled(id, enabled);
}

bool Cycle::click(StepId id) {
    FlagGuard busy(state_.Sincronizando, true);
    // The sales button stays disabled while its step runs, and comes back
    // however the step ends.
    struct ButtonGuard {
        Cycle& cycle;
        StepId id;
        ~ButtonGuard() {
            if (id == StepId::Vendas)
                cycle.setEnabled(id, true);
        }
    } button{*this, id};
    if (id == StepId::Vendas)
        setEnabled(id, false);

    StepContext context{state_.databases, state_.NFECF, state_.ManterOS, clock_,
                        [this, id](const QString& text) {
                            if (observer_)
                                observer_->note(id, text);
                        },
                        std::nullopt};
    try {
        if (Step* step = steps_[index(id)].get())
            step->run(context);
    } catch (const std::exception& e) {
        if (observer_)
            observer_->stepFailed(id, errorBoxText(errorMessage(e)));
        return false;
    }
    captions_[index(id)] = QStringLiteral("%1 (%2)").arg(
        stepName(id), store::dates::captionTime(context.captionTime.value_or(clock_.now())));
    if (observer_)
        observer_->stepCompleted(id, captions_[index(id)]);
    return true;
}

bool Cycle::tryOpen(store::Connection& connection) {
    try {
        connection.open();
        return true;
    } catch (const store::DbError&) {
        return false;  // silent: tried again at the next tick
    }
}

void Cycle::reconnect() {
    store::Databases& db = state_.databases;
    // A connection lost at an earlier tick opens again from here on.
    for (store::Connection* connection : {&db.confeccao, &db.paf, &db.paf2, &db.balcao})
        connection->closeIfLost();
    if (!db.ConfeccaoAtivo)
        db.ConfeccaoAtivo = tryOpen(db.confeccao);
    if (!db.PAFAtivo)
        db.PAFAtivo = tryOpen(db.paf);
    // A counter server that starts after the program is picked up here, with
    // the schema changes start-up would have made.
    if (!db.BalcaoAtivo && tryOpen(db.balcao)) {
        upgradeCounterSchema(db);
        db.BalcaoAtivo = true;
        setEnabled(StepId::Clientes, true);
        setEnabled(StepId::Prevendas, true);
    }
}

bool Cycle::tick() {
    if (state_.Sincronizando)
        return true;
    reconnect();
    const store::Databases& db = state_.databases;
    if (db.ConfeccaoAtivo && db.PAFAtivo) {
        FlagGuard busy(state_.Sincronizando, true);
        for (StepId id : {StepId::Empresa, StepId::Usuarios, StepId::Vendedor, StepId::Produtos, StepId::Vendas,
                          StepId::Estoque}) {
            if (id == StepId::Vendas && !isEnabled(id))
                continue;
            if (!click(id))
                return false;
        }
    }
    if (db.BalcaoAtivo) {
        FlagGuard busy(state_.Sincronizando, true);
        for (StepId id : {StepId::Clientes, StepId::Prevendas}) {
            if (!click(id))
                return false;
        }
    }
    return true;
}

}  // namespace zelvar::app

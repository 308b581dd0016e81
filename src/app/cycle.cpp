#include "app/cycle.h"

#include <QElapsedTimer>
#include <QStringList>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "app/installation_number.h"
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

QString notAvailableMessage(StepId id) {
    return QStringLiteral("A etapa \"%1\" não está disponível nesta versão").arg(stepName(id));
}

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

Cycle::Cycle(AppState& state, const sync::Clock& clock) : state_(state), clock_(clock) {
    for (StepId id : kAllSteps) {
        captions_[index(id)] = stepName(id);
        enabled_[index(id)] = stepNeeds(id) != StepNeeds::Counter;
    }
}

void Cycle::setStep(StepId id, std::unique_ptr<sync::Step> step) {
    steps_[index(id)] = std::move(step);
}

void Cycle::installRegisteredSteps() {
    for (StepId id : kAllSteps)
        setStep(id, makeStep(id));
    disableStepsWithoutHandler();
}

void Cycle::disableStepsWithoutHandler() {
    for (StepId id : kAllSteps) {
        if (!hasStep(id))
            setEnabled(id, false);
    }
}

void Cycle::setEnabled(StepId id, bool enabled) {
    enabled = enabled && hasStep(id);
    if (enabled_[index(id)] == enabled)
        return;
    enabled_[index(id)] = enabled;
    if (observer_)
        observer_->buttonEnabled(id, enabled);
}

void Cycle::enableCounterSteps() {
    for (StepId id : kAllSteps) {
        if (stepNeeds(id) == StepNeeds::Counter)
            setEnabled(id, true);
    }
}

bool Cycle::click(StepId id) {
    return mayRun() && runStep(id) == Outcome::Completed;
}

Cycle::Outcome Cycle::runStep(StepId id) {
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

    QStringList notes;
    sync::StepContext context{state_.databases,
                              state_.NFECF,
                              state_.ManterOS,
                              clock_,
                              [this, id, &notes](const QString& text) {
                                  notes << text;
                                  if (observer_)
                                      observer_->note(id, text);
                              },
                              std::nullopt,
                              {},
                              [this] { return stopping(); }};
    QElapsedTimer timer;
    timer.start();
    const auto finish = [&](const QString& error) {
        context.report.notes = notes;
        context.report.duration = std::chrono::milliseconds(timer.elapsed());
        context.report.error = error;
        keep({id, clock_.now(), std::move(context.report)});
    };
    Outcome outcome = Outcome::Completed;
    QString failure;
    try {
        sync::Step* step = steps_[index(id)].get();
        if (!step)
            throw std::runtime_error(notAvailableMessage(id).toStdString());
        step->run(context);
    } catch (const sync::ItemsLeftOut& e) {
        outcome = Outcome::ItemsLeftOut;
        failure = errorBoxText(errorMessage(e));
    } catch (const std::exception& e) {
        outcome = Outcome::Failed;
        failure = errorBoxText(errorMessage(e));
    }
    if (outcome != Outcome::Completed) {
        if (observer_)
            observer_->stepFailed(id, failure);
        finish(failure);
        return outcome;
    }
    captions_[index(id)] = QStringLiteral("%1 (%2)").arg(
        stepName(id), store::dates::captionTime(context.captionTime.value_or(clock_.now())));
    if (observer_)
        observer_->stepCompleted(id, captions_[index(id)]);
    finish({});
    return Outcome::Completed;
}

void Cycle::keep(StepRecord record) {
    if (recent_.size() == kKeptReports)
        recent_.pop_front();
    recent_.push_back(std::move(record));
    if (observer_)
        observer_->stepReported(recent_.back());
}

bool Cycle::tryOpen(store::Connection& connection) {
    try {
        connection.open();
        return true;
    } catch (const store::DbError&) {
        return false;  // silent: tried again at the next tick
    }
}

bool Cycle::tryReadInstallationNumber() {
    try {
        state_.NFECF = readInstallationNumber(state_.databases.confeccao);
        return true;
    } catch (const store::DbError&) {
        state_.databases.confeccao.close();
        return false;  // tried again at the next tick
    }
}

void Cycle::reconnect() {
    store::Databases& db = state_.databases;
    // A connection lost at an earlier tick opens again from here on.
    for (store::Connection* connection : {&db.confeccao, &db.paf, &db.paf2, &db.balcao})
        connection->closeIfLost();
    // A back office that opens after start-up is usable only once the
    // installation number is known: products and stock depend on it.
    if (!db.ConfeccaoAtivo && tryOpen(db.confeccao))
        db.ConfeccaoAtivo = tryReadInstallationNumber();
    // Servers that start after the program are picked up here, with the
    // schema changes start-up would have made.
    if (!db.PAFAtivo && tryOpen(db.paf)) {
        upgradePointOfSaleSchema(db);
        db.PAFAtivo = true;
    }
    if (!db.BalcaoAtivo && tryOpen(db.balcao)) {
        upgradeCounterSchema(db);
        db.BalcaoAtivo = true;
        enableCounterSteps();
    }
}

// Runs the steps in order until one fails; a step that only left some items
// out is a failure too, but the steps after it still run. A step without a
// handler in this version is passed over and remembered: it did not run.
Cycle::Outcome Cycle::runGroup(StepNeeds needs) {
    FlagGuard busy(state_.Sincronizando, true);
    Outcome whole = Outcome::Completed;
    for (StepId id : kAllSteps) {
        if (stepNeeds(id) != needs)
            continue;
        if (stopping())
            return whole;
        if (!hasStep(id)) {
            notRun_.push_back(id);
            continue;
        }
        if (id == StepId::Vendas && !isEnabled(id))
            continue;
        const Outcome outcome = runStep(id);
        if (outcome == Outcome::Failed)
            return outcome;
        if (outcome == Outcome::ItemsLeftOut)
            whole = outcome;
    }
    return whole;
}

void Cycle::runDailyTask() {
    const QDate today = clock_.now().date();
    if (!dailyTask_ || dailyTaskDay_ == today)
        return;
    FlagGuard busy(state_.Sincronizando, true);
    try {
        dailyTask_();
        dailyTaskDay_ = today;
    } catch (const std::exception& e) {
        if (observer_)
            observer_->dailyTaskFailed(errorBoxText(errorMessage(e)));
    }
}

bool Cycle::mayRun() {
    const std::optional<QString> refusal = guard_ ? guard_() : std::nullopt;
    if (refusal && observer_)
        observer_->tickRefused(*refusal);
    return !refusal;
}

bool Cycle::tick() {
    if (state_.Sincronizando || stopping())
        return true;
    notRun_.clear();
    reconnect();
    const store::Databases& db = state_.databases;
    if (((db.ConfeccaoAtivo && db.PAFAtivo) || db.BalcaoAtivo) && !mayRun())
        return false;
    Outcome outcome = Outcome::Completed;
    if (db.ConfeccaoAtivo && db.PAFAtivo && !stopping())
        runDailyTask();
    if (db.ConfeccaoAtivo && db.PAFAtivo) {
        outcome = runGroup(StepNeeds::BackOfficeAndPointOfSale);
        if (outcome == Outcome::Failed)
            return false;
    }
    if (db.BalcaoAtivo && runGroup(StepNeeds::Counter) != Outcome::Completed)
        return false;
    return outcome == Outcome::Completed;
}

}  // namespace zelvar::app

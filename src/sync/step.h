#pragma once

#include <QDateTime>
#include <QString>
#include <stdexcept>
#include <cstdint>
#include <functional>
#include <optional>

#include "store/databases.h"
#include "store/error.h"
#include "sync/clock.h"
#include "sync/step_report.h"

namespace zelvar::sync {

// Shows a text to whoever runs the program: a note of what a step did, or a
// message of the daily summaries import.
using Reporter = std::function<void(const QString&)>;

// What a step works with.
struct StepContext {
    store::Databases& db;
    std::int32_t NFECF;
    const QString& ManterOS;
    const Clock& clock;
    // Tells what the step did ("3 produtos gravados"); shown where someone reads it.
    Reporter note;
    // The time the button's caption shows; left empty, the completion time.
    std::optional<QDateTime> captionTime;
    // What the step moved, table by table.
    StepReport report;
    // True once the program is asked to stop: a step that works in batches
    // asks before each one and ends after the batch in progress. None: never.
    std::function<bool()> stopping;

    bool stopRequested() const { return stopping && stopping(); }
};

// Thrown by a step that ended early, between two batches, because the
// program is stopping: what it committed stays, the rest waits for the next run.
class Stopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

}  // namespace zelvar::sync

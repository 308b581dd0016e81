#pragma once

#include <QString>
#include <utility>

namespace zelvar::update {

// The outcome of an operation at the edge of the program (network, files):
// success, or a message that names what failed, where, and the system's reason.
class IoResult {
public:
    // What a failure was: the disk filling up calls for a different remedy
    // (freeing space), and a file over a limit for none (the file is
    // refused), than any other failure; the caller says so.
    enum class Cause { Other, DiskFull, OverLimit };

    static IoResult success() { return IoResult(); }
    static IoResult failure(QString message, Cause cause = Cause::Other) {
        IoResult r;
        r.failed_ = true;
        r.cause_ = cause;
        r.message_ = std::move(message);
        return r;
    }

    bool ok() const { return !failed_; }
    bool diskFull() const { return failed_ && cause_ == Cause::DiskFull; }
    bool overLimit() const { return failed_ && cause_ == Cause::OverLimit; }
    // Empty on success.
    const QString& message() const { return message_; }

private:
    bool failed_ = false;
    Cause cause_ = Cause::Other;
    QString message_;
};

}  // namespace zelvar::update

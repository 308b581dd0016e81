#pragma once

#include <QString>
#include <utility>

namespace zelvar::update {

// The outcome of an operation at the edge of the program (network, files):
// success, or a message that names what failed, where, and the system's reason.
class IoResult {
public:
    static IoResult success() { return IoResult(); }
    static IoResult failure(QString message) {
        IoResult r;
        r.failed_ = true;
        r.message_ = std::move(message);
        return r;
    }

    bool ok() const { return !failed_; }
    // Empty on success.
    const QString& message() const { return message_; }

private:
    bool failed_ = false;
    QString message_;
};

}  // namespace zelvar::update

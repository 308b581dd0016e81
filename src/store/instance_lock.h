#pragma once

#include <QString>
#include <memory>

namespace zelvar::store {

// A lock that one process at a time holds on an installation, so that two
// synchronizers never run the steps on the same databases at once. The
// engine releases it when the process ends, however it ends; destroying the
// object releases it too.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // Whether this process still holds the lock (a server lock goes with the
    // session that took it).
    virtual bool held() = 0;
};

// The outcome of an attempt: the lock, or who holds it as far as the engine
// tells (a host and connection, a machine and process).
struct LockAttempt {
    std::unique_ptr<InstanceLock> lock;
    QString holder;
};

}  // namespace zelvar::store

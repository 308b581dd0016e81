#pragma once

#include <functional>

#include "store/connection.h"
#include "store/dialect.h"
#include "store/error.h"

namespace zelvar::store {

// While it lives, the session keeps an explicit 0 in a key numbered by the
// engine (which would otherwise take 0 for "give me the next number"), and
// gives the session its own mode back when it goes.
class KeepZeroKeys {
public:
    explicit KeepZeroKeys(Connection& connection)
        : restore_(connection.dialect().keepExplicitZeroKeys(connection)) {}
    ~KeepZeroKeys() {
        if (!restore_)
            return;
        try {
            restore_();
        } catch (const DbError&) {
            // The session is lost when this fails; a new one starts in the server's mode.
        }
    }
    KeepZeroKeys(const KeepZeroKeys&) = delete;
    KeepZeroKeys& operator=(const KeepZeroKeys&) = delete;

private:
    std::function<void()> restore_;
};

}  // namespace zelvar::store

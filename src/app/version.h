#pragma once

#include <QString>

namespace zelvar::app {

// The program's version, as the window's caption and --version show it.
inline QString programVersion() {
    return QStringLiteral("2018.01.11");
}

}  // namespace zelvar::app

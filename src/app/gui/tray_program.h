#pragma once

#include <QString>

#include "store/alias_file.h"

namespace zelvar::gui {

// The tray program: the hidden window, the tray icon, the cycle on its own
// thread. Needs a QApplication; returns the exit status.
int runTrayProgram(const QString& executablePath, const store::AliasFile& aliases, int intervalMs = 30000);

}  // namespace zelvar::gui

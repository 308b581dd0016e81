#pragma once

#include "app/startup.h"

namespace zelvar::app {

// Start-up's messages for the modes without a display: on standard error,
// one line each (a message's CR LF pairs become line ends).
class ConsoleStartupUi final : public StartupUi {
public:
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    void enableCounterButtons() override {}
    void keepWindowHidden() override {}
    void addTrayIcon() override {}
};

}  // namespace zelvar::app

#pragma once

#include <QDateTime>
#include <QMenu>
#include <QStringList>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

namespace zelvar::gui {

// The notification-area icon: tip "Servidor Dorvak", the popup menu on a
// right click, the window on a double click. At login the desktop's tray may
// not be there yet: the icon waits for it and appears when it does.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    TrayIcon(QMenu* menu, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Places the icon now, or as soon as a tray is available.
    void place();
    // Removes the icon.
    void remove();
    bool isVisible() const { return icon_.isVisible(); }
    QSystemTrayIcon& icon() { return icon_; }

    // The tip's second line: when the last cycle ended and what failed in it.
    void showLastCycle(const QDateTime& at, const QStringList& failedSteps);

Q_SIGNALS:
    // Left double click: show the window.
    void showWindowRequested();

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void retry();

    QSystemTrayIcon icon_;
    QTimer retry_;
    int attemptsLeft_ = 0;
};

}  // namespace zelvar::gui

#include "app/gui/tray_icon.h"

#include "app/gui/icons.h"

namespace zelvar::gui {

namespace {
constexpr int kRetryIntervalMs = 2000;
constexpr int kRetryAttempts = 300;  // ten minutes of a desktop coming up
}  // namespace

TrayIcon::TrayIcon(QMenu* menu, QObject* parent) : QObject(parent) {
    icon_.setIcon(applicationIcon());
    icon_.setToolTip(QStringLiteral("Servidor Dorvak"));
    icon_.setContextMenu(menu);
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    retry_.setInterval(kRetryIntervalMs);
    connect(&retry_, &QTimer::timeout, this, &TrayIcon::retry);
}

TrayIcon::~TrayIcon() { remove(); }

void TrayIcon::place() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_.show();
        return;
    }
    attemptsLeft_ = kRetryAttempts;
    retry_.start();
}

void TrayIcon::retry() {
    if (QSystemTrayIcon::isSystemTrayAvailable() || --attemptsLeft_ <= 0) {
        retry_.stop();
        icon_.show();  // shown anyway at the end: a tray that starts later still picks it up
    }
}

void TrayIcon::showLastCycle(const QDateTime& at, const QStringList& failedSteps) {
    const QString outcome = failedSteps.isEmpty()
                                ? QStringLiteral("sem falhas")
                                : QStringLiteral("falhou: ") + failedSteps.join(QStringLiteral(", "));
    icon_.setToolTip(QStringLiteral("Servidor Dorvak\nÚltimo ciclo: %1, %2")
                         .arg(at.toString(QStringLiteral("dd/MM hh:mm:ss")), outcome));
}

void TrayIcon::remove() {
    retry_.stop();
    icon_.hide();
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // A double click arrives after a Trigger for its first click; only the
    // double click opens the window.
    if (reason == QSystemTrayIcon::DoubleClick)
        Q_EMIT showWindowRequested();
}

}  // namespace zelvar::gui

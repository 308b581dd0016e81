#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

namespace zelvar::gui {

// The audit's summary for a store employee: whether the back office, the
// till and the counter are in step, and what differs, area by area. Opened
// from the tray menu's "Verificar"; closing it only hides it.
class AuditWindow : public QWidget {
    Q_OBJECT

public:
    explicit AuditWindow(QWidget* parent = nullptr);

    QString verdict() const { return verdict_->text(); }
    QString details() const { return details_->toPlainText(); }

public Q_SLOTS:
    // The audit started: the window shows and says it is comparing.
    void showWaiting();
    // The audit ended with this summary.
    void showResult(const QString& summary, bool inStep);

private:
    QLabel* verdict_;
    QPlainTextEdit* details_;
};

}  // namespace zelvar::gui

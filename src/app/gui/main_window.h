#pragma once

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "app/step_registry.h"

namespace zelvar::gui {

// The program's window: one button per synchronization step, each showing
// when its step last completed. Closing it only hides it; the program ends
// from the menu's "Sair".
class TFZelvar : public QWidget {
    Q_OBJECT

public:
    explicit TFZelvar(QWidget* parent = nullptr);

    QPushButton* button(app::StepId id) const { return buttons_[static_cast<std::size_t>(id)]; }
    // The menu of the tray icon and of a right click on the window.
    QMenu* popupMenu() const { return PopupMenu1; }
    QAction* updateAction() const { return Atualizarverso1; }
    QAction* activityAction() const { return activity_; }
    QAction* auditAction() const { return audit_; }
    QAction* quitAction() const { return TMISair; }

    // Lets the window close for good (the program is ending).
    void allowClose() { closing_ = true; }

public Q_SLOTS:
    // Shows the window and brings it to the front.
    void FormShow();
    void setCaption(int step, const QString& caption);
    void setStepEnabled(int step, bool enabled);

Q_SIGNALS:
    // A button was clicked: run its step.
    void stepRequested(int step);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* addButton(app::StepId id, int top, const QIcon& icon);

    std::array<QPushButton*, app::kStepCount> buttons_{};
    QMenu* PopupMenu1;
    QAction* Atualizarverso1;
    QAction* activity_;
    QAction* audit_;
    QAction* TMISair;
    bool closing_ = false;
};

}  // namespace zelvar::gui

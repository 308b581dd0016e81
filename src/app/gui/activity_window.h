#pragma once

#include <QDateTime>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

namespace zelvar::gui {

// What the steps did lately, newest first, for a store employee: when, which
// step, whether it failed, what it moved or the error, and how long it took.
// Opened from the tray menu's "Atividade"; closing it only hides it.
class ActivityWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kKeptRows = 200;

    explicit ActivityWindow(QWidget* parent = nullptr);

    const QTreeWidget& list() const { return *list_; }

public Q_SLOTS:
    // A step ended: what goes on top of the list.
    void addReport(const QDateTime& finished, const QString& step, bool failed, const QString& what,
                   const QString& duration);
    // Shows the window and brings it to the front.
    void showActivity();

private:
    QTreeWidget* list_;
};

}  // namespace zelvar::gui

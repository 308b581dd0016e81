#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

namespace zelvar::gui {

// Shows the error of a failed step without stopping anything: the cycle goes
// on meanwhile. One box at a time: while it is open it shows the latest
// failure and how many came since it opened, so that a failure repeated at
// every tick on an unattended machine is seen.
class ErrorBoxes : public QObject {
public:
    explicit ErrorBoxes(QString title, QObject* parent = nullptr)
        : QObject(parent), title_(std::move(title)) {}

    void show(const QString& message);
    // The box on screen, if any.
    QMessageBox* openBox() const { return open_; }

private:
    QString title_;
    QPointer<QMessageBox> open_;
    int failures_ = 0;
};

}  // namespace zelvar::gui

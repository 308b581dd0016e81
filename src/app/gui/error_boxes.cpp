/*
 * Keeps at most one non-modal error box open; further failures rewrite its text with the latest
 * message and a running count.
 */
#include "app/gui/error_boxes.h"

namespace zelvar::gui {

void ErrorBoxes::show(const QString& message) {
    if (!open_) {
        auto* box = new QMessageBox(QMessageBox::Critical, title_, message, QMessageBox::Ok);
        // With WA_DeleteOnClose the QPointer becomes null once the box is closed, so the next
        // failure opens a fresh box counting from 1.
        box->setAttribute(Qt::WA_DeleteOnClose);
        open_ = box;
        failures_ = 1;
        box->show();
        return;
    }
    ++failures_;
    open_->setText(
        QStringLiteral("%1\n\n(%2 falhas desde que esta mensagem foi aberta; esta é a mais recente)")
            .arg(message)
            .arg(failures_));
}

}  // namespace zelvar::gui

/*
 * Shows the audit's verdict in a label above a read-only, unwrapped, fixed-width text of the
 * differences. showWaiting resets both and brings the window to the front when an audit starts;
 * showResult fills them in when it ends.
 */
#include "app/gui/audit_window.h"

#include <QFontDatabase>
#include <QVBoxLayout>

namespace zelvar::gui {

AuditWindow::AuditWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Verificar"));
    setWindowTitle(QStringLiteral("Verificar"));
    resize(760, 420);
    verdict_ = new QLabel(this);
    verdict_->setObjectName(QStringLiteral("Veredito"));
    details_ = new QPlainTextEdit(this);
    details_->setObjectName(QStringLiteral("Diferencas"));
    details_->setReadOnly(true);
    details_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A fixed-width font keeps any aligned text in the summary lined up.
    details_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(verdict_);
    layout->addWidget(details_);
}

void AuditWindow::showWaiting() {
    verdict_->setText(QStringLiteral("Comparando o retaguarda com o PAF e o balcão..."));
    // Clears the red bold style a previous failing result may have left.
    verdict_->setStyleSheet({});
    details_->clear();
    show();
    raise();
    activateWindow();
}

void AuditWindow::showResult(const QString& summary, bool inStep) {
    verdict_->setText(inStep ? QStringLiteral("Tudo em dia.")
                             : QStringLiteral("O retaguarda, o PAF e o balcão não estão em dia."));
    verdict_->setStyleSheet(inStep ? QString() : QStringLiteral("color: #b00000; font-weight: bold"));
    details_->setPlainText(summary);
    // The window is only shown here, not raised or activated; showWaiting already brought it
    // forward.
    show();
}

}  // namespace zelvar::gui

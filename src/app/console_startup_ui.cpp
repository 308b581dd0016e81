/*
 * Prints start-up's messages and errors on standard error, errors prefixed with "Erro: ", with CR
 * LF pairs turned into plain newlines.
 */
#include "app/console_startup_ui.h"

#include <QTextStream>

namespace zelvar::app {

namespace {

void say(QString text) {
    QTextStream(stderr) << text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << Qt::endl;
}

}  // namespace

void ConsoleStartupUi::showMessage(const QString& text) {
    say(text);
}

void ConsoleStartupUi::showError(const QString& text) {
    say(QStringLiteral("Erro: ") + text);
}

}  // namespace zelvar::app

#include "app/audit_run.h"

#include <QTextStream>

#include "app/app_state.h"
#include "app/startup.h"
#include "audit/audit.h"

namespace zelvar::app {

namespace {

// Start-up's messages on standard error, one line each.
class AuditStartupUi final : public StartupUi {
public:
    void showMessage(const QString& text) override { say(text); }
    void showError(const QString& text) override { say(QStringLiteral("Erro: ") + text); }
    void enableCounterButtons() override {}
    void keepWindowHidden() override {}
    void addTrayIcon() override {}

private:
    static void say(QString text) {
        QTextStream(stderr) << text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << Qt::endl;
    }
};

}  // namespace

int runAudit(const store::AliasFile& aliases, bool json) {
    AppState state(aliases);
    AuditStartupUi ui;
    StartUp startUp(state, ui);
    const StartupOutcome outcome = startUp.openForReading();
    if (outcome.unexpectedError)
        return 1;
    const audit::AuditReport report = audit::runAudit(state.databases, state.NFECF);
    QTextStream out(stdout);
    if (json)
        out << QString::fromUtf8(report.json());
    else
        out << report.text();
    out.flush();
    return report.inStep() && outcome.messagesShown == 0 ? 0 : 1;
}

}  // namespace zelvar::app

/*
 * Builds the process state, opens the databases for reading through start-up with console
 * messages, then prints the audit report as text or JSON.
 */
#include "app/audit_run.h"

#include <QTextStream>

#include "app/app_state.h"
#include "app/console_startup_ui.h"
#include "app/startup.h"
#include "audit/audit.h"

namespace zelvar::app {

int runAudit(const store::AliasFile& aliases, bool json) {
    AppState state(aliases);
    ConsoleStartupUi ui;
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
    // Zero needs both an in-step report and no start-up message; either alone gives 1.
    return report.inStep() && outcome.messagesShown == 0 ? 0 : 1;
}

}  // namespace zelvar::app

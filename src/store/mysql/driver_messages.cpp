#include "store/mysql/driver_messages.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <mutex>

// When a connection breaks, Qt's MariaDB driver warns once for every prepared
// statement it then frees ("QMYSQLResult::cleanup: unable to free statement
// handle"): dozens of lines for one outage, saying nothing the failed step
// does not already say in its one line. Those warnings are dropped; every
// other message goes on to the handler that was in place.

namespace zelvar::store::mysql_client {

namespace {

QtMessageHandler previousHandler = nullptr;

bool isCleanupWarning(QtMsgType type, const QString& message) {
    return type == QtWarningMsg &&
           message == QLatin1StringView("QMYSQLResult::cleanup: unable to free statement handle");
}

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (isCleanupWarning(type, message))
        return;
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

void quietenDriverCleanupWarnings() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(filter); });
}

}  // namespace zelvar::store::mysql_client

/*
 * Writes each failure as a single timestamped line on standard error, with its line breaks folded
 * into spaces.
 */
#include "app/failure_log.h"

#include <QTextStream>
#include <cstdio>

namespace zelvar::app {

void logFailure(const QDateTime& when, const QString& who, const QString& message) {
    QString oneLine = message;
    // CRLF is replaced first so it becomes one space rather than two.
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    QTextStream(stderr) << when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << ' ' << who << ": "
                        << oneLine << Qt::endl;
}

}  // namespace zelvar::app

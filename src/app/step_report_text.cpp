/*
 * Turns a sync::StepReport into the one-line text shown for a step. reportLine joins the lead,
 * whatItDid's content or error, and durationText's elapsed time.
 */
#include "app/step_report_text.h"

#include <QStringList>

namespace zelvar::app {

QString durationText(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    // Below 10 s it shows one decimal with a comma: 432 ms gives "0,4 s". From there it shows
    // whole seconds rounded half up: 11 500 ms gives "12 s" and 108 000 ms gives "1 min 48 s".
    if (ms < 10'000) {
        QString seconds = QString::number(static_cast<double>(ms) / 1000.0, 'f', 1);
        return seconds.replace(u'.', u',') + QStringLiteral(" s");
    }
    const auto seconds = (ms + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

QString whatItDid(const sync::StepReport& report) {
    // An error replaces both the summary and the notes.
    if (!report.error.isEmpty())
        return QStringLiteral("erro: ") + report.error;
    QStringList parts{report.summary()};
    if (!report.notes.isEmpty())
        parts << report.notes.join(QStringLiteral("; "));
    return parts.join(QStringLiteral(" — "));
}

QString reportLine(const QString& lead, const sync::StepReport& report) {
    return QStringLiteral("%1: %2 (%3)").arg(lead, whatItDid(report), durationText(report.duration));
}

}  // namespace zelvar::app

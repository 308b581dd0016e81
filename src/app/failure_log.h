#pragma once

#include <QDateTime>
#include <QString>

namespace zelvar::app {

// Writes one line to standard error: the time, who failed (a step's name, or
// "Sincronização" for the cycle itself) and the message on one line. Every
// failure goes there, whatever else shows it.
void logFailure(const QDateTime& when, const QString& who, const QString& message);

}  // namespace zelvar::app

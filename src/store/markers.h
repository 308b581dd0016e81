#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace zelvar::store {

// Statement text with its parameter markers replaced.
struct MarkedSql {
    QString text;       // the text as the engine receives it
    QStringList names;  // per marker, in order: its name in lower case, empty for "?"
};

// Finds the ":Name" markers of a statement outside quoted text (and, when
// questionMarks is set, the "?" markers too) and replaces each with
// replacement(position), positions counted from 0.
MarkedSql replaceMarkers(const QString& sql, bool questionMarks, const std::function<QString(int)>& replacement);

}  // namespace zelvar::store

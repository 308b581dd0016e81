#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace zelvar::store {

class Dialect;

// A statement as sent to an engine that takes text as literals: the texts
// written into it, every other value's marker kept.
struct LiteralSql {
    QString text;
    QList<int> bound;  // the marker positions whose values stay bound, in order
};

// Whether the dialect writes this value into the statement rather than bind
// it: a text (not a null one, which binds as NULL) on a dialect that takes
// text as literals.
bool writtenAsLiteral(const Dialect& dialect, const QVariant& value);

// Replaces the markers of sql (":Name", and "?" when questionMarks is set,
// outside quoted text) as the marker helpers find them: the marker at position
// p by the dialect's literal when its value, valueAt(p), is written as one,
// else by placeholder(p). Throws DbError(Data) for a text the dialect cannot
// write.
LiteralSql withTextLiterals(const Dialect& dialect, const QString& sql, bool questionMarks,
                            const std::function<QVariant(int)>& valueAt,
                            const std::function<QString(int)>& placeholder);

}  // namespace zelvar::store

/*
 * Rewrites a statement's markers so that text values are written in as the dialect's literals and
 * every other value keeps a placeholder, recording which positions still need binding.
 */
#include "store/text_literals.h"

#include "store/dialect.h"
#include "store/markers.h"

namespace zelvar::store {

bool writtenAsLiteral(const Dialect& dialect, const QVariant& value) {
    // A null QString binds as NULL instead of becoming an empty literal.
    return value.typeId() == QMetaType::QString && !value.toString().isNull() &&
           dialect.writesTextAsLiterals();
}

LiteralSql withTextLiterals(const Dialect& dialect, const QString& sql, bool questionMarks,
                            const std::function<QVariant(int)>& valueAt,
                            const std::function<QString(int)>& placeholder) {
    LiteralSql literal;
    literal.text = replaceMarkers(sql, questionMarks, [&](int position) {
                       const QVariant value = valueAt(position);
                       if (writtenAsLiteral(dialect, value))
                           return dialect.textLiteral(value.toString());
                       // Positions are added in marker order, so callers bind the values at
                       // literal.bound in that order to the placeholders left in the text.
                       literal.bound << position;
                       return placeholder(position);
                   }).text;
    return literal;
}

}  // namespace zelvar::store

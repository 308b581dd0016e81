#pragma once

#include <QString>

namespace zelvar::store {

// The text cut to at most width characters (code points, never half of a
// surrogate pair). A width of 0 or less leaves the text whole.
QString cutToWidth(const QString& text, int width);

// The number of characters (code points) of the text.
int characterCount(const QString& text);

}  // namespace zelvar::store

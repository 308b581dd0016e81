#pragma once

#include <QString>

namespace zelvar::store {

// The text cut to at most width characters (code points, never half of a
// surrogate pair). A width of 0 or less leaves the text whole.
QString cutToWidth(const QString& text, int width);

// The number of characters (code points) of the text.
int characterCount(const QString& text);

// The width a text copied from a column of sourceWidth characters (0: not
// sized) into one of targetWidth characters must be cut to: targetWidth where
// the source may hold longer texts, else 0 (nothing to cut).
int widthToCut(int sourceWidth, int targetWidth);

}  // namespace zelvar::store

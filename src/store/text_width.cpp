/*
 * Counts and cuts texts by code point, not by UTF-16 unit, and picks the cut width for copies
 * between sized columns.
 */
#include "store/text_width.h"

namespace zelvar::store {

QString cutToWidth(const QString& text, int width) {
    if (width <= 0 || text.size() <= width)
        return text;
    int characters = 0;
    qsizetype i = 0;
    while (i < text.size() && characters < width) {
        // A surrogate pair advances i by two as one character, while a lone surrogate counts as
        // one.
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        ++characters;
    }
    return text.left(i);
}

int characterCount(const QString& text) {
    int characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++characters;
    }
    return characters;
}

int widthToCut(int sourceWidth, int targetWidth) {
    // Source 0 or 20 into target 10 gives 10, and source 5 gives 0.
    const bool narrower = targetWidth > 0 && (sourceWidth <= 0 || sourceWidth > targetWidth);
    return narrower ? targetWidth : 0;
}

}  // namespace zelvar::store

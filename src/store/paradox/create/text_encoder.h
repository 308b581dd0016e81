#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace zelvar::store::paradox::create {

// Turns texts into the bytes of a table's code page, by the same tables the
// reader decodes with, so that what is written reads back as it was given.
class TextEncoder {
public:
    // Throws WriteError for a code page this writer does not write.
    explicit TextEncoder(int codePage);

    int codePage() const { return codePage_; }
    // The text's bytes; throws WriteError naming `where` for a character the
    // code page lacks (or a NUL, which would end the text).
    QByteArray encode(const QString& text, const QString& where) const;

private:
    int codePage_;
    QHash<char32_t, char> bytes_;
};

}  // namespace zelvar::store::paradox::create

/*
 * Builds the inverse of the reader's decoder. Each byte from 1 to 255 is decoded once, and its
 * character is mapped back to that byte; encode then looks up each character of a text in that
 * map. Byte 0 is never mapped, so a NUL in a text finds no byte and throws like any other missing
 * character.
 */
#include "store/paradox/create/text_encoder.h"

#include <QStringView>

#include "store/paradox/code_pages.h"
#include "store/paradox/create/table_writer.h"

namespace zelvar::store::paradox::create {

TextEncoder::TextEncoder(int codePage) : codePage_(codePage) {
    if (codePage != 1252 && codePage != 850 && codePage != 437)
        throw WriteError(
            QStringLiteral("página de código %1 não suportada (1252, 850 ou 437)").arg(codePage));
    const auto decoder = store::paradox::TextDecoder::forCodePage(codePage);
    // QHash::insert replaces an existing key, so if two bytes decode to the same character, the
    // higher byte is the one written.
    for (int code = 1; code < 256; ++code) {
        const char byte = static_cast<char>(code);
        const QString character = decoder->decode(QByteArrayView(&byte, 1));
        bytes_.insert(character.at(0).unicode(), byte);
    }
}

QByteArray TextEncoder::encode(const QString& text, const QString& where) const {
    QByteArray result;
    result.reserve(text.size());
    // Keys are single UTF-16 units, so a character outside the Basic Multilingual Plane never
    // matches and throws.
    for (const char32_t character : text.toUcs4()) {
        const auto found = bytes_.constFind(character);
        if (found == bytes_.constEnd())
            throw WriteError(QStringLiteral("%1: o caractere '%2' (U+%3) não existe na página de código %4")
                                 .arg(where, QString::fromUcs4(&character, 1))
                                 .arg(static_cast<uint>(character), 4, 16, QChar(u'0'))
                                 .arg(codePage_));
        result.append(*found);
    }
    return result;
}

}  // namespace zelvar::store::paradox::create

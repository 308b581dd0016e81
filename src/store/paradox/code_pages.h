#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace zelvar::store::paradox {

// Turns the bytes of a table's texts (field names, alpha fields, memos) into
// Unicode by the code page its header names: 437, 850 and 1252 from tables of
// our own, any other (852, 860, 1250, 936, ...) through Qt's converters.
class TextDecoder {
public:
    // A decoder for the code page, or nothing when no converter knows it.
    static std::optional<TextDecoder> forCodePage(int codePage);

    int codePage() const { return codePage_; }
    QString decode(QByteArrayView bytes) const;
    // Appends the text of bytes to out in UTF-8.
    void appendUtf8(QByteArrayView bytes, QByteArray& out) const;

private:
    explicit TextDecoder(int codePage, const char16_t* highHalf) : codePage_(codePage), highHalf_(highHalf) {}

    int codePage_;
    const char16_t* highHalf_;  // our own table of bytes 0x80-0xFF; null: Qt's converter
};

// The inverse of TextDecoder: texts into the bytes of a table's code page.
class TextEncoder {
public:
    // An encoder for the code page, or nothing when no converter knows it.
    static std::optional<TextEncoder> forCodePage(int codePage);

    int codePage() const { return decoder_.codePage(); }
    // The bytes of the text, or nothing when a character of it has no byte
    // in the code page (then missing, when given, is the first such
    // character). Never a substitute character.
    std::optional<QByteArray> encode(const QString& text, QString* missing = nullptr) const;
    // The text with each character the code page has no byte for replaced
    // by "?", as a program's own conversion into the code page stores it.
    QString withSubstitutes(const QString& text) const;

private:
    explicit TextEncoder(const TextDecoder& decoder, const char16_t* highHalf)
        : decoder_(decoder), highHalf_(highHalf) {}
    QByteArray convert(const QString& text) const;
    bool holds(const QString& character) const { return decoder_.decode(convert(character)) == character; }

    TextDecoder decoder_;
    const char16_t* highHalf_;
};

}  // namespace zelvar::store::paradox

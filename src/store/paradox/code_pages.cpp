/*
 * Converts between the bytes of a table's texts and Unicode for one code page. Code pages 437, 850
 * and 1252 use built-in tables of the characters for bytes 0x80 to 0xFF, and lower bytes are read
 * as ASCII. Every other page is handed by name to Qt's QStringDecoder and QStringEncoder.
 * TextEncoder holds a TextDecoder for the same page and accepts bytes only when decoding them
 * gives back the original text. That round trip is how it finds characters the page lacks and how
 * withSubstitutes() decides which ones to replace.
 */
#include "store/paradox/code_pages.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace zelvar::store::paradox {

namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr char16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code page 850, bytes 0x80 to 0xFF.
constexpr char16_t kCodePage850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Code page 1252, bytes 0x80 to 0xFF (the five unassigned bytes stay C1 controls, as Windows reads them).
constexpr char16_t kCodePage1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// These pages have a built-in table; null sends the caller to Qt's converters.
const char16_t* ownTable(int codePage) {
    switch (codePage) {
        case 437:
            return kCodePage437;
        case 850:
            return kCodePage850;
        case 1252:
            return kCodePage1252;
        default:
            return nullptr;
    }
}

// The name Qt's converters know a code page by: the Windows pages by their
// own name, the others (DOS and the East Asian pages) as "cpNNN".
QByteArray converterName(int codePage) {
    // 852 gives "cp852", and 1250 gives "windows-1250".
    if (codePage >= 1250 && codePage <= 1258)
        return "windows-" + QByteArray::number(codePage);
    return "cp" + QByteArray::number(codePage);
}

}  // namespace

std::optional<TextDecoder> TextDecoder::forCodePage(int codePage) {
    if (const char16_t* table = ownTable(codePage))
        return TextDecoder(codePage, table);
    // Zero and negative code pages are rejected before Qt is asked. Any other page is accepted
    // only when Qt knows a converter under the name built above.
    if (codePage <= 0 || !QStringDecoder(converterName(codePage).constData()).isValid())
        return std::nullopt;
    return TextDecoder(codePage, nullptr);
}

QString TextDecoder::decode(QByteArrayView bytes) const {
    if (!highHalf_) {
        // A fresh converter is made per call, so no state carries between texts.
        QStringDecoder decoder(converterName(codePage_).constData());
        return decoder.decode(bytes);
    }
    // One QChar per byte, since every built-in entry is a single UTF-16 unit.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        *out++ = code < 0x80 ? QChar(code) : QChar(highHalf_[code - 0x80]);
    }
    return text;
}

void TextDecoder::appendUtf8(QByteArrayView bytes, QByteArray& out) const {
    if (!highHalf_) {
        out.append(decode(bytes).toUtf8());
        return;
    }
    // Writes UTF-8 straight from the table without building a QString. A char16_t needs at most
    // three UTF-8 bytes.
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        const char16_t c = code < 0x80 ? char16_t(code) : highHalf_[code - 0x80];
        if (c < 0x80) {
            out.append(static_cast<char>(c));
        } else if (c < 0x800) {
            // 0x0100 gives 0xC4, 0x80.
            out.append(static_cast<char>(0xC0 | (c >> 6)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // 0x2500 gives 0xE2, 0x94, 0x80.
            out.append(static_cast<char>(0xE0 | (c >> 12)));
            out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

std::optional<TextEncoder> TextEncoder::forCodePage(int codePage) {
    const std::optional<TextDecoder> decoder = TextDecoder::forCodePage(codePage);
    if (!decoder)
        return std::nullopt;
    const char16_t* table = ownTable(codePage);
    // A page needs both directions. A built-in table serves both; otherwise Qt must also have an
    // encoder by that name.
    if (!table && !QStringEncoder(converterName(codePage).constData()).isValid())
        return std::nullopt;
    return TextEncoder(*decoder, table);
}

QByteArray TextEncoder::convert(const QString& text) const {
    if (!highHalf_) {
        QStringEncoder encoder(converterName(codePage()).constData());
        return encoder.encode(text);
    }
    QByteArray bytes;
    // Built-in pages give one byte per UTF-16 unit.
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            bytes.append(static_cast<char>(c.unicode()));
            continue;
        }
        int code = 0;
        // A linear search of the 128 entries; the index found is the byte minus 0x80.
        while (code < 128 && highHalf_[code] != c.unicode())
            ++code;
        // A character with no entry becomes "?". encode() then rejects it, because "?" does not
        // decode back to that character.
        bytes.append(static_cast<char>(code < 128 ? 0x80 + code : '?'));
    }
    return bytes;
}

// A converter may put a substitute for what the code page lacks: the bytes
// are taken only when they read back as the text itself.
std::optional<QByteArray> TextEncoder::encode(const QString& text, QString* missing) const {
    QByteArray bytes = convert(text);
    // Bytes that read back as the text show that no character was replaced, whatever the converter
    // does with unknown ones.
    if (decoder_.decode(bytes) == text)
        return bytes;
    if (missing) {
        missing->clear();
        // Tests one character at a time, taking a surrogate pair as one, and reports the first
        // that does not round-trip alone.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString character = text.mid(i, length);
            if (!holds(character)) {
                *missing = character;
                break;
            }
            // Skips the low surrogate already taken with its high one.
            i += length - 1;
        }
    }
    return std::nullopt;
}

QString TextEncoder::withSubstitutes(const QString& text) const {
    // A text the page wholly holds comes back unchanged, with no per-character pass.
    if (encode(text))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        // Each character, with a surrogate pair counted as one, is kept when it round-trips alone;
        // otherwise it becomes a single "?".
        result += holds(character) ? character : QStringLiteral("?");
        i += length - 1;
    }
    return result;
}

}  // namespace zelvar::store::paradox

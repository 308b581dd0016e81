#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "store/error.h"

// Small helpers shared by the table reader's and writers' files.
namespace zelvar::store::paradox {

// Headers, block headers and blob descriptors are little-endian.
inline unsigned le16(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return b[0] | (b[1] << 8);
}

inline std::uint32_t le32(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

inline void putLe16(QByteArray& bytes, qsizetype at, qint64 value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline void putLe32(QByteArray& bytes, qsizetype at, qint64 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline int les16(const char* at) {
    return static_cast<std::int16_t>(le16(at));
}

// An error about a table's file, its name first.
inline DbError fileError(const QString& path, const QString& what) {
    return DbError(ErrorKind::Data, QStringLiteral("tabela %1: %2").arg(path, what));
}

}  // namespace zelvar::store::paradox

#pragma once

#include <QByteArray>
#include <cstdint>

// Headers, block headers and blob descriptors are little-endian.
namespace zelvar::store::paradox::create {

inline void putLe16(QByteArray& bytes, qint64 at, int value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline void putLe32(QByteArray& bytes, qint64 at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace zelvar::store::paradox::create

#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace zelvar::store::paradox::create {

// The .MB file of a new table, built in memory: a header block, then blobs
// longer than 2048 bytes each in a block of their own (type 2) and shorter
// ones sharing 4 KB blocks of 64 slots (type 3), filled as the engine fills
// them (slots from 63 down, data from byte 336 up).
class BlobStore {
public:
    BlobStore();

    // The 10 bytes a blob field ends with for a blob too long for its leader:
    // where in the file it went, its length and the modification number.
    // Graphics always get a block of their own, with 8 more header bytes
    // counted in the length. Throws WriteError naming `where` for a blob the
    // file's 32-bit offsets cannot reach.
    QByteArray add(const QByteArray& blob, bool graphic, const QString& where);

    const QByteArray& bytes() const { return file_; }

private:
    QByteArray addSingle(const QByteArray& blob, bool graphic, const QString& where);
    QByteArray addToSlot(const QByteArray& blob);
    void startSlotBlock();

    QByteArray file_;
    qint64 slotBlock_ = -1;  // offset of the type-3 block being filled; -1: none
    int nextSlot_ = 0;
    int nextChunk_ = 0;  // in 16-byte units from the block's start
};

// The descriptor bytes: offset and index, length, modification number (little-endian).
QByteArray blobDescriptor(std::uint32_t offsetAndIndex, std::uint32_t length, int modification);

}  // namespace zelvar::store::paradox::create

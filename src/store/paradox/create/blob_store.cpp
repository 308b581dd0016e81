/*
 * Builds a new table's .MB file in memory and returns the 10-byte descriptor that points to each
 * blob. Graphics and blobs over 2048 bytes get a type-2 block of their own. Shorter ones are
 * packed into the current type-3 block until its slots or space run out. Every block is made of
 * whole 4096-byte units, so each offset has a zero low byte, which descriptors fill with a slot
 * index or with 0xFF.
 */
#include "store/paradox/create/blob_store.h"

#include "store/paradox/bytes.h"
#include "store/paradox/create/table_writer.h"

namespace zelvar::store::paradox::create {

namespace {

constexpr int kUnit = 4096;
constexpr int kOwnBlockAbove = 2048;  // longer blobs get a block of their own
constexpr int kSingleBlobHeader = 9;
constexpr int kGraphicExtraHeader = 8;
constexpr int kSlots = 64;
constexpr int kSlotTable = 12;
// The 64 slots of 5 bytes take bytes 12 to 331, and chunk 21 starts at byte 336.
constexpr int kFirstDataChunk = 21;  // byte 336: just past the slot table
constexpr int kChunk = 16;
constexpr int kModification = 1;  // the file's modification count, and every blob's

// Block 0: the file's header, as the engine writes it for a new file.
QByteArray headerBlock() {
    QByteArray block(kUnit, '\0');
    putLe16(block, 1, 1);
    putLe16(block, 3, kModification);
    const char constant[] = {'\x82', '\x73', '\x02', '\x00', '\x29'};
    block.replace(5, 5, constant, 5);
    putLe16(block, 0x0B, 0x1000);
    putLe16(block, 0x0D, 0x1000);
    block[0x10] = 0x10;
    putLe16(block, 0x11, kSlots);
    putLe16(block, 0x13, kOwnBlockAbove);
    return block;
}

}  // namespace

QByteArray blobDescriptor(std::uint32_t offsetAndIndex, std::uint32_t length, int modification) {
    QByteArray bytes(10, '\0');
    putLe32(bytes, 0, offsetAndIndex);
    putLe32(bytes, 4, length);
    putLe16(bytes, 8, modification);
    return bytes;
}

BlobStore::BlobStore() : file_(headerBlock()) {}

QByteArray BlobStore::add(const QByteArray& blob, bool graphic, const QString& where) {
    if (graphic || blob.size() > kOwnBlockAbove)
        return addSingle(blob, graphic, where);
    return addToSlot(blob);
}

QByteArray BlobStore::addSingle(const QByteArray& blob, bool graphic, const QString& where) {
    const qint64 offset = file_.size();
    const qint64 extra = graphic ? kGraphicExtraHeader : 0;
    const qint64 length = blob.size() + extra;
    // A 5000-byte blob needs (9 + 5000 + 4095) / 4096 = 2 units.
    const qint64 units = (kSingleBlobHeader + length + kUnit - 1) / kUnit;
    // The unit count must fit 16 bits, and the block must end by 0xFFFFFF00 so that its offset
    // fits the descriptor's 32 bits.
    if (units > 0xFFFF || offset + units * kUnit > 0xFFFFFF00LL)
        throw WriteError(QStringLiteral("%1: blob de %2 bytes além do que o arquivo .MB alcança")
                             .arg(where)
                             .arg(blob.size()));
    QByteArray block(units * kUnit, '\0');
    block[0] = 2;
    putLe16(block, 1, static_cast<int>(units));
    putLe32(block, 3, static_cast<std::uint32_t>(length));
    putLe16(block, 7, kModification);
    // Graphics leave their 8 extra header bytes as zeros before the data.
    block.replace(kSingleBlobHeader + extra, blob.size(), blob);
    file_.append(block);
    return blobDescriptor(static_cast<std::uint32_t>(offset) | 0xFF, static_cast<std::uint32_t>(length),
                          kModification);
}

void BlobStore::startSlotBlock() {
    slotBlock_ = file_.size();
    QByteArray block(kUnit, '\0');
    block[0] = 3;
    putLe16(block, 1, 1);
    file_.append(block);
    nextSlot_ = kSlots - 1;
    nextChunk_ = kFirstDataChunk;
}

QByteArray BlobStore::addToSlot(const QByteArray& blob) {
    const int chunks = (static_cast<int>(blob.size()) + kChunk - 1) / kChunk;
    // A new slot block starts when there is none, when all 64 slots are used, or when the data
    // would run past chunk 256.
    if (slotBlock_ < 0 || nextSlot_ < 0 || nextChunk_ + chunks > kUnit / kChunk)
        startSlotBlock();
    const qint64 slotAt = slotBlock_ + kSlotTable + 5 * nextSlot_;
    file_[slotAt] = static_cast<char>(nextChunk_);
    file_[slotAt + 1] = static_cast<char>(chunks);
    putLe16(file_, slotAt + 2, kModification);
    // Records the bytes used in the last chunk: 40 bytes take 3 chunks, and the last holds 40 - 32
    // = 8.
    file_[slotAt + 4] = static_cast<char>(blob.size() - (chunks - 1) * kChunk);
    file_.replace(slotBlock_ + qint64(nextChunk_) * kChunk, blob.size(), blob);
    // The slot index, from 0 to 63, goes into the offset's zero low byte.
    const auto pointer = static_cast<std::uint32_t>(slotBlock_) | static_cast<std::uint32_t>(nextSlot_);
    nextChunk_ += chunks;
    nextSlot_ -= 1;
    return blobDescriptor(pointer, static_cast<std::uint32_t>(blob.size()), kModification);
}

}  // namespace zelvar::store::paradox::create

/*
 * Turns a memo or blob value into its field's bytes in a record: up to the leader's size of
 * content, then a 10-byte descriptor. The descriptor holds the pointer at the leader's end, the
 * length 4 bytes later and the modification number 8 bytes later. Content longer than the leader
 * needs the .MB file. openFile reads and checks its header once, the header's counter is raised in
 * memory, and appendBlock lays out a single-blob block at end_ and queues it. end_ grows with each
 * block, so later blobs of the same writer get later offsets. Callers write blockPatches and then
 * headerPatch.
 */
#include "store/paradox/blob_writer.h"

#include <QFile>

#include "store/paradox/blob_file.h"
#include "store/paradox/bytes.h"

namespace zelvar::store::paradox {

namespace {

constexpr qint64 kUnit = 4096;  // .MB blocks are counted in these
constexpr int kSingleBlobHeader = 9;
constexpr int kDescriptorSize = 10;
constexpr int kModificationAt = 3;  // the header's count of blobs written
constexpr unsigned char kHeaderBlock = 0;
constexpr unsigned char kSingleBlobBlock = 2;

}  // namespace

BlobWriter::BlobWriter(const QString& tablePath) : tablePath_(tablePath) {}

void BlobWriter::openFile(const Field& field) {
    // A non-empty header_ means the .MB was already read; its header and end_ are kept for every
    // later blob.
    if (!header_.isEmpty())
        return;
    const QString path = siblingFile(tablePath_, QStringLiteral("MB"));
    // Builds the error naming the field; each check below throws it.
    const auto refuse = [&](const QString& why) {
        return fileError(tablePath_,
                         QStringLiteral("campo %1: o valor não cabe no registro e %2").arg(field.name, why));
    };
    QFile file(path);
    if (!file.exists())
        throw refuse(QStringLiteral("a tabela não tem o arquivo de memos %1").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("tabela %1: o arquivo de memos %2 não pôde ser lido: %3")
                          .arg(tablePath_, path, file.errorString()));
    const QByteArray header = file.read(kUnit);
    // The first unit must be a whole 4 KB block of type 0 whose 16-bit value at byte 1 is 1.
    if (header.size() != kUnit || static_cast<unsigned char>(header.at(0)) != kHeaderBlock ||
        le16(header.constData() + 1) != 1)
        throw refuse(QStringLiteral("o arquivo de memos %1 não tem o cabeçalho esperado").arg(path));
    // A whole number of 4 KB units keeps end_ on a block boundary, so each new block's offset has
    // a clear low byte.
    if (file.size() % kUnit != 0)
        throw refuse(QStringLiteral("o arquivo de memos %1 não termina num bloco inteiro").arg(path));
    mbPath_ = path;
    header_ = header;
    end_ = file.size();
}

QByteArray BlobWriter::fieldBytes(const Field& field, const QByteArray& content) {
    // Example: a field of 30 bytes has a 20-byte leader, with the descriptor in bytes 20–29.
    const int leaderSize = field.size - kDescriptorSize;
    QByteArray bytes(field.size, '\0');
    // Empty content gives all zero bytes, which stand for NULL.
    if (content.isEmpty())
        return bytes;
    bytes.replace(0, std::min<qsizetype>(leaderSize, content.size()),
                  content.first(std::min<qsizetype>(leaderSize, content.size())));
    putLe32(bytes, leaderSize + 4, static_cast<std::uint32_t>(content.size()));
    // Example: with a 20-byte leader, 15 bytes of content fill the leader with length 15, and the
    // pointer and modification number stay zero.
    if (content.size() <= leaderSize)
        return bytes;  // no pointer, no modification number: all of it is here
    if (field.type == FieldType::Graphic)
        throw fileError(tablePath_,
                        QStringLiteral("campo %1: imagens maiores que o espaço no registro não são gravadas")
                            .arg(field.name));
    openFile(field);
    // Each blob written counts in the header; its descriptor keeps the count.
    int modification = static_cast<int>((le16(header_.constData() + kModificationAt) + 1) & 0xFFFF);
    if (modification == 0)
        modification = 1;
    putLe16(header_, kModificationAt, static_cast<unsigned>(modification));
    putLe32(bytes, leaderSize, appendBlock(content, modification));
    putLe16(bytes, leaderSize + 8, static_cast<unsigned>(modification));
    return bytes;
}

// A single-blob block: type, size in 4 KB units, length, modification number, the bytes.
std::uint32_t BlobWriter::appendBlock(const QByteArray& content, int modification) {
    // Rounds up to whole units: 5000 bytes give (9 + 5000 + 4095) / 4096 = 2 units, so the block
    // is 8192 bytes.
    const qint64 units = (kSingleBlobHeader + content.size() + kUnit - 1) / kUnit;
    // The unit count must fit in the block's 16-bit field, and the offset must stay within the
    // pointer bits above its low byte.
    if (units > 0xFFFF || end_ + units * kUnit > 0xFFFFFF00LL)
        throw fileError(tablePath_, QStringLiteral("o arquivo de memos %1 não comporta um blob de %2 bytes")
                                        .arg(mbPath_)
                                        .arg(content.size()));
    QByteArray block(units * kUnit, '\0');
    block[0] = static_cast<char>(kSingleBlobBlock);
    putLe16(block, 1, static_cast<unsigned>(units));
    putLe32(block, 3, static_cast<std::uint32_t>(content.size()));
    putLe16(block, 7, static_cast<unsigned>(modification));
    block.replace(kSingleBlobHeader, content.size(), content);
    const qint64 offset = end_;
    // Only queued with its path and offset; the file itself is not touched.
    blocks_.append({mbPath_, offset, block});
    end_ += block.size();
    // The offset is a multiple of 4096, so its low byte is zero and 0xFF marks a single-blob block
    // for the reader. For example, end_ 8192 gives 0x20FF.
    return static_cast<std::uint32_t>(offset) | 0xFFu;
}

std::optional<FilePatch> BlobWriter::headerPatch() const {
    // With no block queued the header is not patched, since its count changes only along with a
    // new block.
    if (blocks_.isEmpty())
        return std::nullopt;
    return FilePatch{mbPath_, 0, header_};
}

}  // namespace zelvar::store::paradox

/*
 * Reads the memo and blob values of a table from the .MB file beside it. read returns the leader's
 * bytes when they hold the whole value. Otherwise it splits the pointer into a block offset (low
 * byte cleared) and an index: 0xFF means a block holding one blob, and any other index is a slot
 * in a block shared by small blobs. The file is opened at the first such read and kept for later
 * ones. Every byte goes through readAt, which turns a short read into BadValue.
 */
#include "store/paradox/blob_file.h"

#include <QDir>
#include <QFileInfo>

#include "store/paradox/bytes.h"

namespace zelvar::store::paradox {

namespace {

constexpr qint64 kUnit = 4096;  // .MB blocks are counted in these
constexpr int kSingleBlobHeader = 9;
constexpr int kGraphicExtraHeader = 8;  // graphics carry 8 more header bytes, counted in the length
constexpr int kSlots = 64;
constexpr int kSlotTable = 12;

BadValue broken(const QString& what) {
    return BadValue{QStringLiteral("memo ou blob ilegível no arquivo .MB: %1").arg(what)};
}

}  // namespace

// Example: for table "x/vendas.db" and extension "MB", a file "VENDAS.mb" in the folder is
// returned as it is named.
QString siblingFile(const QString& tablePath, const QString& extension) {
    const QFileInfo table(tablePath);
    const QString wanted = table.completeBaseName() + u'.' + extension;
    const QDir folder = table.absoluteDir();
    const QStringList names =
        folder.entryList({table.completeBaseName() + QStringLiteral(".*")}, QDir::Files);
    for (const QString& name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    // With no match, the case follows the table's suffix: "db" gives "vendas.mb" and "DB" gives
    // "vendas.MB". An empty suffix counts as lower case.
    const bool lowerCase = table.suffix() == table.suffix().toLower();
    return folder.filePath(table.completeBaseName() + u'.' + (lowerCase ? extension.toLower() : extension));
}

BlobFile::BlobFile(const QString& tablePath) : tablePath_(tablePath) {}

void BlobFile::open() {
    // Already open: every later blob reuses the same handle.
    if (file_)
        return;
    auto file = std::make_unique<QFile>(siblingFile(tablePath_, QStringLiteral("MB")));
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("tabela %1: o arquivo de memos %2 não pôde ser aberto: %3")
                          .arg(tablePath_, file->fileName(), file->errorString()));
    // file_ is set only after a successful open, so a failed open leaves it null and the next read
    // tries again.
    file_ = std::move(file);
}

QByteArray BlobFile::readAt(qint64 offset, qint64 count) {
    QByteArray bytes;
    // The range is checked against the file's size before seeking. A failed seek or a short read
    // leaves bytes shorter than count, and that throws.
    if (offset + count <= file_->size() && file_->seek(offset))
        bytes = file_->read(count);
    if (bytes.size() != count)
        throw broken(QStringLiteral("%1 bytes na posição %2 além do fim do arquivo").arg(count).arg(offset));
    return bytes;
}

QByteArray BlobFile::read(const BlobPointer& pointer, bool graphic) {
    if (pointer.inLeader())
        return pointer.leader.first(pointer.length).toByteArray();
    open();
    // Example: offsetAndIndex 0x3005 gives offset 12288 and slot 5, and 0x20FF gives offset 8192
    // and a single-blob block.
    const qint64 offset = pointer.offsetAndIndex & 0xFFFFFF00u;
    const int index = static_cast<int>(pointer.offsetAndIndex & 0xFFu);
    // Offset 0 is the file's first block, which never holds a blob.
    if (offset == 0)
        throw broken(QStringLiteral("ponteiro para o cabeçalho do arquivo"));
    if (index == 0xFF)
        return readSingleBlob(offset, pointer, graphic);
    return readSlot(offset, index, pointer);
}

// A block holding one blob: type 2, size in 4 KB units, length, modification number.
QByteArray BlobFile::readSingleBlob(qint64 offset, const BlobPointer& pointer, bool graphic) {
    const QByteArray head = readAt(offset, kSingleBlobHeader);
    const qint64 units = le16(head.constData() + 1);
    // Bytes of the head: 0 is the type, 1–2 the units, 3–6 the length and 7–8 the modification
    // number, which is not checked here.
    if (head.at(0) != 2 || le32(head.constData() + 3) != pointer.length)
        throw broken(QStringLiteral("o bloco na posição %1 não guarda este blob").arg(offset));
    const qint64 skip = graphic ? kGraphicExtraHeader : 0;
    // Example: a graphic of length 5000 in 2 units passes (9 + 5000 ≤ 8192), and 4992 bytes are
    // read from offset + 17.
    if (pointer.length < skip || kSingleBlobHeader + qint64(pointer.length) > units * kUnit)
        throw broken(QStringLiteral("o bloco na posição %1 é menor que o blob").arg(offset));
    return readAt(offset + kSingleBlobHeader + skip, pointer.length - skip);
}

// A 4 KB block shared by up to 64 small blobs; each slot gives the start in
// 16-byte chunks, the chunks taken and the bytes used in the last one.
QByteArray BlobFile::readSlot(qint64 offset, int slot, const BlobPointer& pointer) {
    if (slot >= kSlots)
        throw broken(QStringLiteral("posição %1 num bloco de %2").arg(slot).arg(kSlots));
    const QByteArray block = readAt(offset, kUnit);
    if (block.at(0) != 3)
        throw broken(QStringLiteral("o bloco na posição %1 não é de blobs pequenos").arg(offset));
    // Each slot entry takes 5 bytes starting at byte 12. Only its bytes 0, 1 and 4 are used.
    const auto* entry = reinterpret_cast<const unsigned char*>(block.constData() + kSlotTable + 5 * slot);
    const qint64 start = qint64(entry[0]) * 16;
    // Example: entry bytes 4, 3 and 10 give start 64 and length 2·16 + 10 = 42. An entry[1] of 0
    // would make the length negative, which the next check refuses.
    const qint64 length = (qint64(entry[1]) - 1) * 16 + entry[4];
    if (entry[0] == 0 || entry[1] == 0 || length != pointer.length || start + length > kUnit)
        throw broken(
            QStringLiteral("a posição %1 do bloco em %2 não guarda este blob").arg(slot).arg(offset));
    // The slot is cut from the block already read, so there is no second read of the file.
    return block.mid(start, length);
}

}  // namespace zelvar::store::paradox

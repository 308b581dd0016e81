/*
 * Reads a table's records, read-only, by following its block chain from the header's first block
 * while another program may be writing the file. forEachBlock is the core pass. It reads the
 * header again and refuses a changed layout, then notes the chain state. It walks the blocks
 * through readBlock and tryBlock, then compares the chain state and the record count.
 * forEachRecord decodes each block inside the retry check, so a value that fails to decode causes
 * the block to be read again, while readRecordBytes only copies raw record bytes. A Pass carries
 * the blocks seen, the expected back link and the records counted so far.
 */
#include "store/paradox/table.h"

#include <QThread>

#include "store/paradox/blocks.h"
#include "store/paradox/bytes.h"
#include "store/paradox/field_decoding.h"

namespace zelvar::store::paradox {

namespace {

// Record, block and header sizes, code page and each field's type and size must match; field names
// and the record count may differ, so a header read again after records were added still passes.
bool sameLayout(const TableHeader& a, const TableHeader& b) {
    if (a.recordSize != b.recordSize || a.blockSize != b.blockSize || a.headerSize != b.headerSize ||
        a.codePage != b.codePage || a.fields.size() != b.fields.size())
        return false;
    for (qsizetype i = 0; i < a.fields.size(); ++i)
        if (a.fields[i].type != b.fields[i].type || a.fields[i].size != b.fields[i].size)
            return false;
    return true;
}

}  // namespace

// What one pass over the chain has seen so far.
struct Table::Pass {
    // Indexed by block number and grown by tryBlock on demand, so a chain that returns to a block
    // already seen is caught.
    QList<bool> visited;
    // The block number the next block must name as its predecessor; it is 0 before the first
    // block, so the first block must point back to 0.
    int previous = 0;
    // Feeds each block's firstRecord and, at the end, checkCount.
    qint64 records = 0;
};

Table::Table(const QString& path, ReadOptions options)
    : path_(path), options_(options), file_(std::make_unique<QFile>(path)) {
    // Unbuffered: a block read again must come from the file, not from a
    // buffer filled before the back office program finished writing it.
    if (!file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw DbError(
            ErrorKind::Connection,
            QStringLiteral("tabela %1: o arquivo não pôde ser aberto: %2").arg(path_, file_->errorString()));
    header_ = readHeader();
    decoder_ = TextDecoder::forCodePage(header_.codePage);
}

Table::~Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;

// A failed seek gives an empty array and end of file gives a short one; callers detect truncation
// by comparing sizes, and only a read error throws.
QByteArray Table::readBytes(qint64 offset, qint64 count) const {
    if (!file_->seek(offset))
        return {};
    QByteArray bytes(count, Qt::Uninitialized);
    const qint64 read = file_->read(bytes.data(), count);
    if (read < 0)
        throw DbError(
            ErrorKind::Connection,
            QStringLiteral("tabela %1: o arquivo não pôde ser lido: %2").arg(path_, file_->errorString()));
    bytes.truncate(read);
    return bytes;
}

TableHeader Table::readHeader() {
    const QByteArray start = readBytes(0, kFixedHeaderSize);
    if (start.size() < kFixedHeaderSize)
        throw fileError(path_, QStringLiteral("o arquivo é menor que o cabeçalho de uma tabela"));
    // The fixed part is read first only to learn the full header size, then the whole header is
    // read from offset 0.
    const int size = declaredHeaderSize(start);
    if (size < kFixedHeaderSize)
        throw fileError(path_, QStringLiteral("cabeçalho danificado: tamanho de %1 bytes").arg(size));
    const QByteArray bytes = readBytes(0, size);
    if (bytes.size() < size)
        throw fileError(path_, QStringLiteral("o arquivo termina dentro do cabeçalho (truncado)"));
    return parseHeader(bytes, path_);
}

// Gives 0 for a file shorter than the fixed header; readBlock only uses it through max, so a 0
// never lowers the limit.
int Table::currentFileBlocks() const {
    const QByteArray start = readBytes(0, kFixedHeaderSize);
    return start.size() == kFixedHeaderSize ? static_cast<int>(le16(start.constData() + 0x0C)) : 0;
}

// A block of the chain as read: its records' bytes and where the chain goes.
struct Table::StoredBlock {
    int number = 0;
    QByteArray bytes;  // the whole block
    int count = 0;     // records in it
    int next = 0;
    qint64 firstRecord = 0;  // records before it in the pass
};

void Table::forEachRecord(const std::function<void(const Record&)>& visit) {
    // Values are decoded while the block may still be read again: a value
    // that cannot be is most often a block caught half-written.
    QList<Record> decoded;
    // Decoding in the check callback makes a BadValue a BlockFault inside readBlock's retry loop,
    // and visit gets the records only once their block has passed; decoded is replaced for each
    // block, so one block's records are held at a time.
    forEachBlock([&](const StoredBlock& block) { decoded = decodeBlock(block); },
                 [&](const StoredBlock&) {
                     for (const Record& record : std::as_const(decoded))
                         visit(record);
                 });
}

QByteArray Table::readRecordBytes() {
    QByteArray records;
    records.reserve(header_.recordCount * header_.recordSize);
    // With no check, only structural faults cause a re-read.
    forEachBlock({}, [&](const StoredBlock& block) {
        // Records follow the block header; for example, with count 3 and recordSize 100, 300 bytes
        // are copied starting at kBlockHeaderSize.
        records.append(block.bytes.constData() + kBlockHeaderSize, qint64(block.count) * header_.recordSize);
    });
    return records;
}

void Table::forEachBlock(const std::function<void(const StoredBlock&)>& check,
                         const std::function<void(const StoredBlock&)>& visit) {
    const TableHeader now = readHeader();
    if (!sameLayout(now, header_))
        throw fileError(path_, QStringLiteral("a estrutura da tabela mudou desde que foi aberta"));
    // header_ takes the new record count and first block, which the walk and checkCount use.
    header_ = now;
    const QByteArray chainBefore = chainState();
    Pass pass;
    int block = header_.firstBlock;
    // Block number 0 ends the chain.
    while (block != 0) {
        const StoredBlock stored = readBlock(pass, block, check);
        visit(stored);
        pass.records += stored.count;
        pass.previous = block;
        block = stored.next;
    }
    // Every block may have passed and still have come from two different states of the file, so
    // any change of these words is an error.
    if (chainState() != chainBefore)
        throw fileError(path_,
                        QStringLiteral("a tabela foi alterada durante a leitura; os registros lidos podem "
                                       "não ser os de um só momento"));
    // Runs after the chain-state check, so the header's count is the one that held during the
    // whole pass.
    checkCount(pass.records);
}

// The header's words that change when records come, go or move between
// blocks: the record count, the blocks of the chain and of the file, and the
// count of data changes.
QByteArray Table::chainState() const {
    const QByteArray start = readBytes(0, kFixedHeaderSize);
    // A short file gives an empty state, and two empty states compare equal.
    return start.size() == kFixedHeaderSize ? start.mid(0x06, 12) + start.mid(0x2E, 1) : QByteArray();
}

QList<Record> Table::readAll() {
    QList<Record> records;
    forEachRecord([&records](const Record& record) { records.append(record); });
    return records;
}

// A block that does not hold together may be one the back office program is
// writing: it is read again, with the header's count of blocks, a few times
// before it is reported.
Table::StoredBlock Table::readBlock(Pass& pass, int block,
                                    const std::function<void(const StoredBlock&)>& check) {
    QString fault;
    int fileBlocks = header_.fileBlocks;
    // Zero or negative attempts still allow one read.
    const int attempts = std::max(1, options_.attempts);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (attempt > 1) {
            if (options_.beforeAttempt)
                options_.beforeAttempt(attempt);
            else
                QThread::msleep(static_cast<unsigned long>(options_.pauseMs));
            // The limit only grows, so a block appended after the header was read becomes
            // reachable on a later attempt; header_ itself is not updated.
            fileBlocks = std::max(fileBlocks, currentFileBlocks());
        }
        try {
            StoredBlock stored = tryBlock(pass, block, fileBlocks);
            if (check)
                check(stored);
            // A block is marked only once it has passed, so a retried block is not mistaken for a
            // loop.
            pass.visited[block] = true;
            return stored;
        } catch (const BlockFault& f) {
            // Only the last fault is reported; a DbError from readBytes is not caught here and
            // ends the pass at once.
            fault = f.what;
        }
    }
    throw fileError(path_, QStringLiteral("%1 (lido %2 vezes)").arg(fault).arg(attempts));
}

Table::StoredBlock Table::tryBlock(Pass& pass, int block, int fileBlocks) {
    // Block numbers start at 1.
    if (block < 1 || block > fileBlocks)
        throw BlockFault{QStringLiteral("a corrente de blocos aponta o bloco %1, mas o arquivo tem %2")
                             .arg(block)
                             .arg(fileBlocks)};
    if (pass.visited.size() <= block)
        pass.visited.resize(std::max<qsizetype>(block + 1, fileBlocks + 1));
    if (pass.visited[block])
        throw BlockFault{QStringLiteral("a corrente de blocos volta ao bloco %1").arg(block)};
    // For example, headerSize 2048, blockSize 2048 and block 3 give 2048 + 2 × 2048 = 6144.
    const qint64 offset = header_.headerSize + qint64(block - 1) * header_.blockSize;
    StoredBlock stored;
    stored.number = block;
    stored.firstRecord = pass.records;
    stored.bytes = readBytes(offset, header_.blockSize);
    if (stored.bytes.size() < header_.blockSize)
        throw BlockFault{QStringLiteral("o arquivo termina no bloco %1 (truncado)").arg(block)};
    const BlockHeader head = parseBlockHeader(stored.bytes);
    if (head.previous != pass.previous)
        throw BlockFault{QStringLiteral("o bloco %1 diz seguir o bloco %2, mas segue o %3")
                             .arg(block)
                             .arg(head.previous)
                             .arg(pass.previous)};
    stored.count = recordsInBlock(head, header_.recordSize, header_.blockSize);
    // A negative count means the block's last-record offset lies outside the block.
    if (stored.count < 0)
        throw BlockFault{QStringLiteral("o bloco %1 diz guardar registros até o byte %2, fora do bloco")
                             .arg(block)
                             .arg(head.lastRecordOffset)};
    stored.next = head.next;
    return stored;
}

QList<Record> Table::decodeBlock(const StoredBlock& block) {
    QList<Record> records;
    records.reserve(block.count);
    for (int i = 0; i < block.count; ++i) {
        const QByteArrayView bytesOfRecord(
            block.bytes.constData() + kBlockHeaderSize + i * header_.recordSize, header_.recordSize);
        try {
            records.emplaceBack(decodeRecord(bytesOfRecord));
        } catch (const BadValue& bad) {
            // Record numbers start at 1 and run across the pass: firstRecord 40 and i 2 give
            // record 43.
            throw BlockFault{QStringLiteral("registro %1 (bloco %2), %3")
                                 .arg(block.firstRecord + i + 1)
                                 .arg(block.number)
                                 .arg(bad.what)};
        }
    }
    return records;
}

Record Table::decodeRecord(QByteArrayView bytes) {
    // Presized to the field count; value then walks it in field order.
    Record record(header_.fields.size());
    QVariant* value = record.data();
    for (const Field& field : header_.fields) {
        try {
            *value++ = this->value(field, bytes);
        } catch (const BadValue& bad) {
            // The field name is added here; decodeBlock adds the record and block numbers.
            throw BadValue{QStringLiteral("campo %1: %2").arg(field.name, bad.what)};
        }
    }
    return record;
}

QVariant Table::value(const Field& field, QByteArrayView record) {
    const QByteArrayView bytes = record.sliced(field.offset, field.size);
    if (!isBlobType(field.type))
        return decodeValue(field, bytes, *decoder_);
    const BlobPointer pointer = blobPointer(field, bytes);
    // A zero-length pointer is NULL and needs no .MB file.
    if (pointer.length == 0)
        return {};
    // Opened at the first non-empty blob and kept for the table's lifetime.
    if (!blobs_)
        blobs_ = std::make_unique<BlobFile>(path_);
    const QByteArray blob = blobs_->read(pointer, field.type == FieldType::Graphic);
    if (field.type == FieldType::Memo)
        return decoder_->decode(blob);
    return blob;
}

// The records of the chain against the header's count, which did not
// change during the pass.
void Table::checkCount(qint64 counted) {
    if (counted != header_.recordCount)
        throw fileError(path_, QStringLiteral("os blocos guardam %1 registros, mas o cabeçalho diz %2")
                                   .arg(counted)
                                   .arg(header_.recordCount));
}

}  // namespace zelvar::store::paradox

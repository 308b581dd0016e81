#include "store/paradox/table.h"

#include <QThread>

#include "store/paradox/blocks.h"
#include "store/paradox/bytes.h"
#include "store/paradox/field_decoding.h"

namespace zelvar::store::paradox {

namespace {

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
    QList<bool> visited;
    int previous = 0;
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
    const int size = declaredHeaderSize(start);
    if (size < kFixedHeaderSize)
        throw fileError(path_, QStringLiteral("cabeçalho danificado: tamanho de %1 bytes").arg(size));
    const QByteArray bytes = readBytes(0, size);
    if (bytes.size() < size)
        throw fileError(path_, QStringLiteral("o arquivo termina dentro do cabeçalho (truncado)"));
    return parseHeader(bytes, path_);
}

int Table::currentFileBlocks() const {
    const QByteArray start = readBytes(0, kFixedHeaderSize);
    return start.size() == kFixedHeaderSize ? static_cast<int>(le16(start.constData() + 0x0C)) : 0;
}

void Table::forEachRecord(const std::function<void(const Record&)>& visit) {
    const TableHeader now = readHeader();
    if (!sameLayout(now, header_))
        throw fileError(path_, QStringLiteral("a estrutura da tabela mudou desde que foi aberta"));
    header_ = now;
    const QByteArray chainBefore = chainState();
    Pass pass;
    int block = header_.firstBlock;
    while (block != 0) {
        int next = 0;
        const QList<Record> records = readBlock(pass, block, next);
        for (const Record& record : records)
            visit(record);
        pass.records += records.size();
        pass.previous = block;
        block = next;
    }
    if (chainState() != chainBefore)
        throw fileError(path_,
                        QStringLiteral("a tabela foi alterada durante a leitura; os registros lidos podem "
                                       "não ser os de um só momento"));
    checkCount(pass.records);
}

// The header's words that change when records come, go or move between
// blocks: the record count, the blocks of the chain and of the file, and the
// count of data changes.
QByteArray Table::chainState() const {
    const QByteArray start = readBytes(0, kFixedHeaderSize);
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
QList<Record> Table::readBlock(Pass& pass, int block, int& next) {
    QString fault;
    int fileBlocks = header_.fileBlocks;
    const int attempts = std::max(1, options_.attempts);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (attempt > 1) {
            if (options_.beforeAttempt)
                options_.beforeAttempt(attempt);
            else
                QThread::msleep(static_cast<unsigned long>(options_.pauseMs));
            fileBlocks = std::max(fileBlocks, currentFileBlocks());
        }
        try {
            QList<Record> records = tryBlock(pass, block, fileBlocks, next);
            pass.visited[block] = true;
            return records;
        } catch (const BlockFault& f) {
            fault = f.what;
        }
    }
    throw fileError(path_, QStringLiteral("%1 (lido %2 vezes)").arg(fault).arg(attempts));
}

QList<Record> Table::tryBlock(Pass& pass, int block, int fileBlocks, int& next) {
    if (block < 1 || block > fileBlocks)
        throw BlockFault{QStringLiteral("a corrente de blocos aponta o bloco %1, mas o arquivo tem %2")
                             .arg(block)
                             .arg(fileBlocks)};
    if (pass.visited.size() <= block)
        pass.visited.resize(std::max<qsizetype>(block + 1, fileBlocks + 1));
    if (pass.visited[block])
        throw BlockFault{QStringLiteral("a corrente de blocos volta ao bloco %1").arg(block)};
    const qint64 offset = header_.headerSize + qint64(block - 1) * header_.blockSize;
    const QByteArray bytes = readBytes(offset, header_.blockSize);
    if (bytes.size() < header_.blockSize)
        throw BlockFault{QStringLiteral("o arquivo termina no bloco %1 (truncado)").arg(block)};
    const BlockHeader head = parseBlockHeader(bytes);
    if (head.previous != pass.previous)
        throw BlockFault{QStringLiteral("o bloco %1 diz seguir o bloco %2, mas segue o %3")
                             .arg(block)
                             .arg(head.previous)
                             .arg(pass.previous)};
    const int count = recordsInBlock(head, header_.recordSize, header_.blockSize);
    if (count < 0)
        throw BlockFault{QStringLiteral("o bloco %1 diz guardar registros até o byte %2, fora do bloco")
                             .arg(block)
                             .arg(head.lastRecordOffset)};
    QList<Record> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qint64 number = pass.records + i + 1;
        const QByteArrayView bytesOfRecord(bytes.constData() + kBlockHeaderSize + i * header_.recordSize,
                                           header_.recordSize);
        try {
            records.emplaceBack(decodeRecord(bytesOfRecord));
        } catch (const BadValue& bad) {
            throw BlockFault{
                QStringLiteral("registro %1 (bloco %2), %3").arg(number).arg(block).arg(bad.what)};
        }
    }
    next = head.next;
    return records;
}

Record Table::decodeRecord(QByteArrayView bytes) {
    Record record(header_.fields.size());
    QVariant* value = record.data();
    for (const Field& field : header_.fields) {
        try {
            *value++ = decodeField(field, bytes.sliced(field.offset, field.size));
        } catch (const BadValue& bad) {
            throw BadValue{QStringLiteral("campo %1: %2").arg(field.name, bad.what)};
        }
    }
    return record;
}

QVariant Table::decodeField(const Field& field, QByteArrayView bytes) {
    if (!isBlobType(field.type))
        return decodeValue(field, bytes, *decoder_);
    const BlobPointer pointer = blobPointer(field, bytes);
    if (pointer.length == 0)
        return {};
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

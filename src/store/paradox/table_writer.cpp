#include "store/paradox/table_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <optional>

#include "store/paradox/blob_file.h"
#include "store/paradox/blob_writer.h"
#include "store/paradox/block_chain.h"
#include "store/paradox/bytes.h"
#include "store/paradox/field_encoding.h"
#include "store/paradox/header.h"
#include "store/paradox/primary_index.h"
#include "store/paradox/snapshot.h"

namespace zelvar::store::paradox {

TableChangedError::TableChangedError(const QString& tablePath)
    : DbError(ErrorKind::Data,
              QStringLiteral("tabela %1: a tabela mudou desde que foi lida; tente de novo").arg(tablePath)) {}

namespace {

using Place = std::pair<qsizetype, qsizetype>;

QByteArray readWhole(const QString& tablePath, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(ErrorKind::Connection, QStringLiteral("tabela %1: o arquivo %2 não pôde ser lido: %3")
                                                 .arg(tablePath, path, file.errorString()));
    return file.readAll();
}

// The table's secondary index files (.Xnn/.Ynn, .XGn/.YGn), in any letter case.
QStringList secondaryIndexes(const QString& tablePath) {
    static const QRegularExpression suffix(
        QStringLiteral("^(X[0-9A-F]{2}|Y[0-9A-F]{2}|XG[0-9A-F]|YG[0-9A-F])$"),
        QRegularExpression::CaseInsensitiveOption);
    const QFileInfo table(tablePath);
    QStringList found;
    for (const QFileInfo& file : table.absoluteDir().entryInfoList(QDir::Files)) {
        if (file.completeBaseName().compare(table.completeBaseName(), Qt::CaseInsensitive) == 0 &&
            suffix.match(file.suffix()).hasMatch())
            found.append(file.fileName());
    }
    found.sort();
    return found;
}

int compareKeys(const QByteArray& a, const QByteArray& b) {
    return std::memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size()));
}

// Plans one table's changes: reads its files, edits the chain in memory and
// gives the patches.
class TablePlanner {
public:
    TablePlanner(const QString& path, const TableChanges& changes) : path_(path), changes_(changes) {}

    WritePlan plan();
    // Throws the refusal of a table no change can be written to; reads the
    // header alone.
    void checkWritable();

private:
    DbError refusal(const QString& why) const { return fileError(path_, why); }
    // The table's file could not be opened or read: as a lost share, tried
    // again at the next tick.
    DbError unreadable(const QFile& file) const {
        return DbError(
            ErrorKind::Connection,
            QStringLiteral("tabela %1: o arquivo não pôde ser lido: %2").arg(path_, file.errorString()));
    }
    void readTable();
    void readHeader();
    void readChain();
    void refuseWhatCannotBeWritten() const;
    void checkRows() const;
    void countAutoIncrements(QList<SqlValue>& values, bool inserting);
    void coverAutoIncrements(const QByteArray& record);
    QByteArray encodeRecord(QList<SqlValue> values, const QByteArray* old, bool inserting);
    QByteArray fieldBytes(const Field& field, const SqlValue& value, const QByteArray* old);
    bool sameBlob(const Field& field, const QByteArray& content, QByteArrayView old);
    bool unchanged(const Field& field, const SqlValue& value, QByteArrayView stored,
                   const QByteArray& bytes) const;
    QByteArray keyOf(const QByteArray& record) const { return record.first(keySize_); }
    QString describeKey(const QByteArray& record) const;
    void applyUnkeyed();
    void applyKeyed();
    void insertKeyed(const QByteArray& record);
    void checkKeyOrder() const;
    bool changedAnything() const;
    FilePatch headerPatch() const;

    const QString& path_;
    const TableChanges& changes_;
    QByteArray file_;
    TableHeader header_;
    std::optional<TextEncoder> encoder_;
    std::optional<TextDecoder> decoder_;
    std::optional<BlockChain> chain_;
    std::optional<BlobWriter> blobWriter_;
    std::optional<BlobFile> blobReader_;
    QList<FilePatch> blockPatches_;
    int keySize_ = 0;
    qint64 autoIncrement_ = 0;
};

void TablePlanner::readTable() {
    file_ = readWhole(path_, path_);
    readHeader();
}

void TablePlanner::readHeader() {
    const int size = declaredHeaderSize(file_);
    if (size < kFixedHeaderSize || size > file_.size())
        throw refusal(QStringLiteral("cabeçalho danificado ou incompleto"));
    header_ = parseHeader(file_.first(size), path_);
    encoder_ = TextEncoder::forCodePage(header_.codePage);
    decoder_ = TextDecoder::forCodePage(header_.codePage);
    if (!encoder_ || !decoder_)
        throw refusal(
            QStringLiteral("a página de código %1 da tabela não é conhecida").arg(header_.codePage));
    autoIncrement_ = header_.autoIncrement;
    keySize_ = 0;
    for (int i = 0; i < header_.keyFields && i < header_.fields.size(); ++i)
        keySize_ += header_.fields[i].size;
}

void TablePlanner::refuseWhatCannotBeWritten() const {
    const auto byte = [&](int at) { return static_cast<unsigned char>(file_.at(at)); };
    if (const QStringList indexes = secondaryIndexes(path_); !indexes.isEmpty())
        throw refusal(QStringLiteral("a tabela tem o índice secundário %1, que esta versão não mantém; "
                                     "não é gravada")
                          .arg(indexes.join(QStringLiteral(", "))));
    if (byte(0x38) != 0)
        throw refusal(QStringLiteral("a tabela está protegida contra gravação"));
    if (byte(0x14) != 0 || byte(0x2A) != 0)
        throw refusal(QStringLiteral("a tabela está marcada para reconstrução pelo programa da retaguarda"));
    if (le16(file_.constData() + 0x4D) != 0 ||
        le16(file_.constData() + 0x0A) != le16(file_.constData() + 0x0C))
        throw refusal(QStringLiteral("a tabela tem uma lista de blocos livres, que esta versão não mantém"));
    if (header_.keyed && (header_.keyFields < 1 || header_.keyFields > header_.fields.size()))
        throw refusal(QStringLiteral("a tabela diz ter %1 campos de chave").arg(header_.keyFields));
    if (header_.keyed && !QFile::exists(siblingFile(path_, QStringLiteral("PX"))))
        throw refusal(QStringLiteral("a tabela tem chave, mas não o índice primário %1")
                          .arg(siblingFile(path_, QStringLiteral("PX"))));
}

void TablePlanner::checkRows() const {
    const qint64 rows = chain_->recordCount();
    const qsizetype fields = header_.fields.size();
    QSet<qsizetype> seen;
    const auto check = [&](qsizetype row) {
        if (row < 0 || row >= rows)
            throw refusal(QStringLiteral("a linha %1 não existe (a tabela tem %2)").arg(row).arg(rows));
        if (seen.contains(row))
            throw refusal(QStringLiteral("a linha %1 é alterada ou excluída mais de uma vez").arg(row));
        seen.insert(row);
    };
    const auto checkValues = [&](const QList<SqlValue>& values) {
        if (values.size() != fields)
            throw refusal(QStringLiteral("%1 valores para %2 campos").arg(values.size()).arg(fields));
    };
    for (const auto& [row, values] : changes_.updates) {
        check(row);
        checkValues(values);
    }
    for (const qsizetype row : changes_.deletes)
        check(row);
    for (const QList<SqlValue>& values : changes_.inserts)
        checkValues(values);
}

// An inserted record whose autoincrement field is NULL takes the next number.
void TablePlanner::countAutoIncrements(QList<SqlValue>& values, bool inserting) {
    std::optional<qint64> next;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (header_.fields[i].type != FieldType::AutoIncrement)
            continue;
        SqlValue& value = values[i];
        if (value.kind == SqlValue::Kind::Null && inserting) {
            if (!next)
                next = ++autoIncrement_;
            value = SqlValue{SqlValue::Kind::Integer, *next, 0, {}};
        }
    }
}

// The counter is never below a number stored, in whatever form it came.
void TablePlanner::coverAutoIncrements(const QByteArray& record) {
    for (const Field& field : std::as_const(header_.fields)) {
        const QByteArrayView bytes = QByteArrayView(record).sliced(field.offset, field.size);
        if (field.type == FieldType::AutoIncrement && !allZero(bytes))
            autoIncrement_ = std::max(autoIncrement_, flippedInteger(bytes));
    }
}

bool TablePlanner::sameBlob(const Field& field, const QByteArray& content, QByteArrayView old) {
    const BlobPointer pointer = blobPointer(field, old);
    if (pointer.length != static_cast<std::uint32_t>(content.size()))
        return false;
    if (pointer.length == 0)
        return true;
    if (!blobReader_)
        blobReader_.emplace(path_);
    try {
        return blobReader_->read(pointer, field.type == FieldType::Graphic) == content;
    } catch (const BadValue&) {
        return false;  // written anew
    }
}

// A field's bytes for the value; an update keeps the stored bytes of a value
// that did not change (a blob is not copied again, what SQL could not see of
// a value and bytes the engine left past it stay).
QByteArray TablePlanner::fieldBytes(const Field& field, const SqlValue& value, const QByteArray* old) {
    const QByteArrayView stored =
        old ? QByteArrayView(*old).sliced(field.offset, field.size) : QByteArrayView();
    if (isBlobType(field.type)) {
        const QByteArray content = blobContent(field, value, *encoder_);
        if (old && sameBlob(field, content, stored))
            return stored.toByteArray();
        if (!blobWriter_)
            blobWriter_.emplace(path_);
        return blobWriter_->fieldBytes(field, content);
    }
    const QByteArray bytes = encodeValue(field, value, *encoder_);
    if (old && bytes != stored && unchanged(field, value, stored, bytes))
        return stored.toByteArray();
    return bytes;
}

// The value is the stored one: as SQL saw it (which may lack a time's
// milliseconds or a BCD's digits past a double's), or once both are decoded.
bool TablePlanner::unchanged(const Field& field, const SqlValue& value, QByteArrayView stored,
                             const QByteArray& bytes) const {
    try {
        const QVariant storedValue = decodeValue(field, stored, *decoder_);
        const SqlValue seen = sqlValueOf(field, storedValue);
        if (seen.kind == value.kind && compareSql(seen, value) == 0)
            return true;
        return storedValue == decodeValue(field, bytes, *decoder_);
    } catch (const BadValue&) {
        return false;  // the stored value cannot be read: the new one replaces it
    }
}

QByteArray TablePlanner::encodeRecord(QList<SqlValue> values, const QByteArray* old, bool inserting) {
    countAutoIncrements(values, inserting);
    QByteArray record(header_.recordSize, '\0');
    for (qsizetype i = 0; i < values.size(); ++i) {
        const Field& field = header_.fields[i];
        try {
            record.replace(field.offset, field.size, fieldBytes(field, values[i], old));
        } catch (const BadValue& bad) {
            throw refusal(QStringLiteral("campo %1: %2").arg(field.name, bad.what));
        }
    }
    coverAutoIncrements(record);
    return record;
}

QString TablePlanner::describeKey(const QByteArray& record) const {
    QStringList parts;
    for (int i = 0; i < header_.keyFields; ++i) {
        const Field& field = header_.fields[i];
        QString value;
        try {
            value = describeValue(sqlValueOf(
                field,
                decodeValue(field, QByteArrayView(record).sliced(field.offset, field.size), *decoder_)));
        } catch (const BadValue&) {
            value = QStringLiteral("?");
        }
        parts.append(QStringLiteral("%1 = %2").arg(field.name, value));
    }
    return parts.join(QStringLiteral(", "));
}

void TablePlanner::applyUnkeyed() {
    for (const auto& [row, values] : changes_.updates) {
        QByteArray& stored = chain_->record(chain_->locate(row));
        stored = encodeRecord(values, &stored, false);
    }
    QList<Place> removed;
    for (const qsizetype row : changes_.deletes)
        removed.append(chain_->locate(row));
    chain_->remove(removed);
    for (const QList<SqlValue>& values : changes_.inserts)
        chain_->append(encodeRecord(values, nullptr, true));
}

// Records stay in key order: an update that changes the key moves its record.
// Only a record placed by its key (inserted or moved) needs the table's order
// to be one this writer reproduces: an update that keeps its key and a
// delete leave every other record where the engine put it.
void TablePlanner::applyKeyed() {
    QList<Place> removed;
    QList<QByteArray> moved;
    for (const auto& [row, values] : changes_.updates) {
        const Place place = chain_->locate(row);
        QByteArray& stored = chain_->record(place);
        const QByteArray record = encodeRecord(values, &stored, false);
        if (compareKeys(keyOf(record), keyOf(stored)) == 0) {
            stored = record;
        } else {
            removed.append(place);
            moved.append(record);
        }
    }
    const bool placesByKey = !moved.isEmpty() || !changes_.inserts.isEmpty();
    if (placesByKey)
        checkKeyOrder();
    for (const qsizetype row : changes_.deletes)
        removed.append(chain_->locate(row));
    chain_->remove(removed);
    for (const QByteArray& record : std::as_const(moved))
        insertKeyed(record);
    for (const QList<SqlValue>& values : changes_.inserts)
        insertKeyed(encodeRecord(values, nullptr, true));
    if (placesByKey)
        checkKeyOrder();
}

// Into the block of the last key before it (the first block when none is).
void TablePlanner::insertKeyed(const QByteArray& record) {
    const QByteArray key = keyOf(record);
    const QList<BlockChain::Block>& blocks = chain_->blocks();
    qsizetype block = 0;
    while (block + 1 < blocks.size() && compareKeys(keyOf(blocks[block + 1].records.first()), key) <= 0)
        ++block;
    qsizetype position = 0;
    if (!blocks.isEmpty()) {
        const QList<QByteArray>& records = blocks[block].records;
        while (position < records.size() && compareKeys(keyOf(records[position]), key) < 0)
            ++position;
        if (position < records.size() && compareKeys(keyOf(records[position]), key) == 0)
            throw refusal(QStringLiteral("já existe um registro com a chave %1").arg(describeKey(record)));
    }
    chain_->insertAt(block, position, record);
}

// Keys are placed by their bytes, which sort numbers, dates and texts of the
// "ascii" order as the engine does. Texts of other orders sort as their
// bytes only when they are digits alone; any other text (and a table whose
// keys are not in the order of their bytes) is refused.
void TablePlanner::checkKeyOrder() const {
    bool alphaKey = false;
    for (int i = 0; i < header_.keyFields; ++i)
        alphaKey = alphaKey || header_.fields[i].type == FieldType::Alpha;
    const bool bytewise =
        !alphaKey || header_.sortOrder.compare(QStringLiteral("ascii"), Qt::CaseInsensitive) == 0;
    const auto refuseOrder = [&](const QByteArray& record) {
        return refusal(
            QStringLiteral("a ordem \"%1\" da tabela não é uma que esta versão reproduza para a chave %2")
                .arg(header_.sortOrder, describeKey(record)));
    };
    const QByteArray* previous = nullptr;
    for (const BlockChain::Block& block : chain_->blocks()) {
        for (const QByteArray& record : block.records) {
            if (previous && compareKeys(keyOf(*previous), keyOf(record)) >= 0)
                throw refuseOrder(record);
            previous = &record;
            if (bytewise)
                continue;
            for (int i = 0; i < header_.keyFields; ++i) {
                const Field& field = header_.fields[i];
                if (field.type != FieldType::Alpha)
                    continue;
                for (const char c : record.mid(field.offset, field.size))
                    if (c != '\0' && (c < '0' || c > '9'))
                        throw refuseOrder(record);
            }
        }
    }
}

FilePatch TablePlanner::headerPatch() const {
    QByteArray header = file_.first(header_.headerSize);
    const int fileBlocks = chain_->fileBlocks();
    putLe32(header, 0x06, chain_->recordCount());
    putLe16(header, 0x0A, fileBlocks);
    putLe16(header, 0x0C, fileBlocks);
    putLe16(header, 0x0E, chain_->firstNumber());
    putLe16(header, 0x10, chain_->lastNumber());
    putLe16(header, 0x3A, std::max<qint64>(fileBlocks, le16(file_.constData() + 0x3A)));
    putLe32(header, 0x49, autoIncrement_);
    // The engine's counts of changes, as bytes that wrap; with a primary
    // index it takes a first count below 2 for an index out of date.
    int changes = (static_cast<unsigned char>(header.at(0x2D)) + 1) & 0xFF;
    if (header_.keyed && changes < 2)
        changes = 2;
    header[0x2D] = static_cast<char>(changes);
    header[0x2E] = static_cast<char>((static_cast<unsigned char>(header.at(0x2E)) + 1) & 0xFF);
    if (header_.version >= 5)
        putLe32(header, 0x60, QDateTime::currentSecsSinceEpoch());
    return {path_, 0, header};
}

bool TablePlanner::changedAnything() const {
    return !blockPatches_.isEmpty() || (blobWriter_ && !blobWriter_->blockPatches().isEmpty()) ||
           autoIncrement_ != header_.autoIncrement;
}

WritePlan TablePlanner::plan() {
    if (changes_.isEmpty())
        return {};
    if (signatureOf(path_) != changes_.basedOn)
        throw TableChangedError(path_);
    readChain();
    checkRows();
    std::optional<PrimaryIndex> index;
    if (header_.keyed) {
        index.emplace(path_, siblingFile(path_, QStringLiteral("PX")), keySize_);
        applyKeyed();
    } else {
        applyUnkeyed();
    }
    // Whatever was read belongs to the files the changes were prepared on.
    if (signatureOf(path_) != changes_.basedOn)
        throw TableChangedError(path_);
    blockPatches_ = chain_->patches();
    WritePlan plan;
    if (!changedAnything())
        return plan;
    if (blobWriter_)
        plan.patches.append(blobWriter_->blockPatches());
    plan.patches.append(blockPatches_);
    if (index)
        plan.patches.append(index->rebuild(*chain_));
    if (blobWriter_)
        if (const std::optional<FilePatch> mbHeader = blobWriter_->headerPatch())
            plan.patches.append(*mbHeader);
    plan.patches.append(headerPatch());
    return plan;
}

}  // namespace

// Records only appended to an unkeyed table change its last block and the
// blocks after it: the rest of a table of a million movements is not read.
void TablePlanner::readChain() {
    const bool appendsOnly = changes_.updates.isEmpty() && changes_.deletes.isEmpty();
    checkWritable();
    if (header_.keyed || !appendsOnly || header_.firstBlock == 0) {
        readTable();
        chain_.emplace(path_, header_, file_);
        return;
    }
    const int last = header_.lastBlock;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) ||
        !file.seek(header_.headerSize + qint64(last - 1) * header_.blockSize))
        throw unreadable(file);
    chain_.emplace(BlockChain::fromLastBlock(path_, header_, last, file.read(header_.blockSize)));
}

void TablePlanner::checkWritable() {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(file);
    file_ = file.read(kFixedHeaderSize);
    if (file_.size() == kFixedHeaderSize)
        file_ += file.read(std::max(0, declaredHeaderSize(file_) - kFixedHeaderSize));
    readHeader();
    refuseWhatCannotBeWritten();
}

WritePlan planTableWrite(const QString& tablePath, const TableChanges& changes) {
    return TablePlanner(tablePath, changes).plan();
}

QString tableWriteRefusal(const QString& tablePath) {
    try {
        TablePlanner(tablePath, TableChanges{}).checkWritable();
    } catch (const DbError& error) {
        return error.message();
    }
    return {};
}

}  // namespace zelvar::store::paradox

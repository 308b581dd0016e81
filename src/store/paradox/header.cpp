/*
 * Parses the header of a table's .DB file into a TableHeader. HeaderReader::read runs its steps in
 * a fixed order: the fixed part first (file type, level, record, header and block sizes), then the
 * encryption check, which needs the level, then the code page, whose decoder the field names need,
 * and finally the field descriptors, names and sort order name. need bounds every read of the
 * header bytes, and damaged throws fileError naming the file. declaredHeaderSize lets a caller
 * learn the header's size from the first bytes before the whole header is read.
 */
#include "store/paradox/header.h"

#include "store/paradox/bytes.h"
#include "store/paradox/code_pages.h"

namespace zelvar::store::paradox {

namespace {

constexpr int kDataHeaderEnd = 0x78;  // level 4.x and later: a second fixed part
constexpr std::uint32_t kNoFirstPassword = 0xFF00FF00;

// Holds references to the bytes and the path, so it must not outlive them; parseHeader only uses
// it as a temporary.
class HeaderReader {
public:
    HeaderReader(const QByteArray& bytes, const QString& path) : bytes_(bytes), path_(path) {}

    TableHeader read();

private:
    void readFixedPart();
    void refuseEncrypted() const;
    void readFields(const TextDecoder& decoder);
    QByteArray zeroTerminated(int& position) const;
    void need(int position, int count) const;
    DbError damaged(const QString& what) const { return fileError(path_, what); }

    const QByteArray& bytes_;
    const QString& path_;
    TableHeader header_;
    const char* at(int offset) const { return bytes_.constData() + offset; }
    unsigned byte(int offset) const { return static_cast<unsigned char>(bytes_.at(offset)); }
};

void HeaderReader::need(int position, int count) const {
    // Negative positions or counts, or a range running past the bytes read, count as a damaged
    // header.
    if (position < 0 || count < 0 || position + count > bytes_.size())
        throw damaged(QStringLiteral("cabeçalho danificado ou incompleto"));
}

void HeaderReader::readFixedPart() {
    need(0, kFixedHeaderSize);
    const unsigned fileType = byte(0x04);
    // Type 0 is read as a keyed table and type 2 as an unkeyed one; every other type is refused.
    if (fileType != 0 && fileType != 2)
        throw damaged(
            QStringLiteral("não é o arquivo de dados de uma tabela (tipo de arquivo %1)").arg(fileType));
    header_.keyed = fileType == 0;
    header_.version = static_cast<int>(byte(0x39));
    if (header_.version < 3 || header_.version > 12)
        throw damaged(QStringLiteral("nível de tabela %1 desconhecido").arg(header_.version));
    header_.recordSize = static_cast<int>(le16(at(0x00)));
    header_.headerSize = static_cast<int>(le16(at(0x02)));
    const unsigned blockKiB = byte(0x05);
    if (blockKiB < 1 || blockKiB > 32)
        throw damaged(QStringLiteral("tamanho de bloco de %1 KB fora do formato").arg(blockKiB));
    // A block byte of 2, for example, gives 2048-byte blocks.
    header_.blockSize = static_cast<int>(blockKiB) * 1024;
    header_.recordCount = le32(at(0x06));
    header_.fileBlocks = static_cast<int>(le16(at(0x0C)));
    header_.firstBlock = static_cast<int>(le16(at(0x0E)));
    header_.lastBlock = static_cast<int>(le16(at(0x10)));
    header_.keyFields = les16(at(0x23));
    header_.autoIncrement = le32(at(0x49));
    // A block must hold 6 bytes besides at least one record: 1 KiB blocks allow records of up to
    // 1018 bytes.
    if (header_.recordSize < 1 || header_.blockSize < 6 + header_.recordSize)
        throw damaged(QStringLiteral("registros de %1 bytes não cabem em blocos de %2")
                          .arg(header_.recordSize)
                          .arg(header_.blockSize));
    // The declared header must fit within the bytes that were read.
    if (header_.headerSize < kFixedHeaderSize || header_.headerSize > bytes_.size())
        throw damaged(QStringLiteral("cabeçalho danificado ou incompleto"));
    if (header_.firstBlock > header_.fileBlocks)
        throw damaged(QStringLiteral("o primeiro bloco (%1) não está no arquivo").arg(header_.firstBlock));
}

void HeaderReader::refuseEncrypted() const {
    std::uint32_t code = le32(at(0x25));
    // From level 5, when the first word holds kNoFirstPassword, the word at 0x5C is checked
    // instead. A nonzero code, or a nonzero byte at 0x3D, refuses the table.
    if (header_.version >= 5 && code == kNoFirstPassword) {
        need(0x5C, 4);
        code = le32(at(0x5C));
    }
    if (code != 0 || byte(0x3D) != 0)
        throw damaged(QStringLiteral("a tabela é protegida por senha (criptografada) e não pode ser lida"));
}

QByteArray HeaderReader::zeroTerminated(int& position) const {
    const qsizetype end = bytes_.indexOf('\0', position);
    // The terminator must lie inside the header. From "ID\0NAME\0" at position 0, this returns
    // "ID" and leaves position at 3, ready for the next name.
    if (end < 0 || end >= header_.headerSize)
        throw damaged(QStringLiteral("cabeçalho danificado: nomes sem terminação"));
    QByteArray text = bytes_.mid(position, end - position);
    position = static_cast<int>(end) + 1;
    return text;
}

void HeaderReader::readFields(const TextDecoder& decoder) {
    const int count = les16(at(0x21));
    const bool dataHeader = header_.version >= 5;
    // From level 5, the field descriptors follow the second fixed part at kDataHeaderEnd; before
    // that, they follow the fixed part directly.
    int position = dataHeader ? kDataHeaderEnd : kFixedHeaderSize;
    if (count < 1)
        throw damaged(QStringLiteral("cabeçalho sem campos"));
    // Each descriptor is two bytes: a type code, then a size byte.
    need(position, 2 * count);
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        Field field;
        const unsigned code = byte(position + 2 * i);
        const int sizeByte = static_cast<int>(byte(position + 2 * i + 1));
        if (!fieldTypeFromCode(static_cast<unsigned char>(code), field.type))
            throw damaged(QStringLiteral("o campo %1 tem um tipo desconhecido (0x%2)")
                              .arg(i + 1)
                              .arg(code, 2, 16, QChar(u'0')));
        // recordBytes gives 0 for a size byte the type does not allow.
        field.size = recordBytes(field.type, sizeByte);
        if (field.size == 0)
            throw damaged(
                QStringLiteral("o campo %1 tem um tamanho fora do formato (%2)").arg(i + 1).arg(sizeByte));
        // For BCD fields the size byte holds the number of decimals, while recordBytes supplies
        // the bytes the field takes in the record.
        field.decimals = field.type == FieldType::Bcd ? sizeByte : 0;
        // Offsets accumulate: fields of 4 and 10 bytes get offsets 0 and 4 and a 14-byte record,
        // which must match recordSize.
        field.offset = offset;
        offset += field.size;
        header_.fields.append(field);
    }
    if (offset != header_.recordSize)
        throw damaged(QStringLiteral("os campos somam %1 bytes, mas o registro tem %2")
                          .arg(offset)
                          .arg(header_.recordSize));
    // Skips the descriptors, 4 + 4 bytes per field and a fixed block of 79 bytes (261 from level
    // 12) to reach the names: with 3 fields at level 5, that is 6 + 4 + 12 + 79 = 101 bytes.
    position += 2 * count + 4 + 4 * count + (header_.version >= 12 ? 261 : 79);
    need(position, 0);
    for (Field& field : header_.fields)
        field.name = decoder.decode(zeroTerminated(position));
    position += 2 * count;  // the field numbers
    need(position, 0);
    // Two parts of the header must agree: after the field numbers, position must equal
    // kFixedHeaderSize plus the word at 0x6E.
    if (dataHeader && position != kFixedHeaderSize + static_cast<int>(le16(at(0x6E))))
        throw damaged(QStringLiteral("cabeçalho danificado: as partes não concordam"));
    if (!dataHeader)
        return;  // level 3 tables need no collation's name to be read
    header_.sortOrder = QString::fromLatin1(zeroTerminated(position));
    // After the sort order name, position must equal the word at 0x51.
    if (position != static_cast<int>(le16(at(0x51))))
        throw damaged(QStringLiteral("cabeçalho danificado: as partes não concordam"));
}

TableHeader HeaderReader::read() {
    readFixedPart();
    refuseEncrypted();
    // Tables before level 4.x name no code page: they were written in the DOS one.
    header_.codePage = 437;
    if (header_.version >= 5) {
        // Confirms the second fixed part is present before the code page word at 0x6A is read.
        need(0x58, kDataHeaderEnd - 0x58);
        if (const int codePage = static_cast<int>(le16(at(0x6A))); codePage != 0)
            header_.codePage = codePage;
    }
    const std::optional<TextDecoder> decoder = TextDecoder::forCodePage(header_.codePage);
    // An unknown code page is refused, because without a decoder the field names cannot be read.
    if (!decoder)
        throw damaged(
            QStringLiteral("a página de código %1 da tabela não é conhecida").arg(header_.codePage));
    readFields(*decoder);
    return header_;
}

}  // namespace

int declaredHeaderSize(const QByteArray& start) {
    // 0 tells the caller it has too few bytes to learn the size yet.
    if (start.size() < kFixedHeaderSize)
        return 0;
    return static_cast<int>(le16(start.constData() + 0x02));
}

TableHeader parseHeader(const QByteArray& bytes, const QString& path) {
    return HeaderReader(bytes, path).read();
}

}  // namespace zelvar::store::paradox

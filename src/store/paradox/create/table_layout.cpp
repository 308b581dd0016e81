/*
 * Validates a table definition and works out its layout. LayoutChecker::run first checks the level
 * and block size. It then adds each field in order, rejecting repeated names and types the level
 * lacks, and accumulating the record size. Next it checks that the leading key fields can be
 * ordered by their bytes. Last it derives the block geometry, the header's name slot and the sort
 * order code. Each step reads what the earlier ones stored in layout_, and any failure throws
 * WriteError naming the table.
 */
#include "store/paradox/create/table_layout.h"

#include <QSet>

namespace zelvar::store::paradox::create {

namespace {

using store::paradox::FieldType;

// A collation name and the one-byte code stored in the table's layout for it.
struct SortOrder {
    const char* id;
    int code;
};

// The collations whose one-byte code was read from engine-written tables.
constexpr SortOrder kSortOrders[] = {
    {"ascii", 0x00}, {"ANSII850", 0x11}, {"DBWINUS0", 0x4C}, {"DBWINWE0", 0x40}, {"china", 0x03},
};

// Types that came with level 10 (5.x): not in a table of an older level.
bool newerThanLevel9(FieldType type) {
    switch (type) {
        case FieldType::Long:
        case FieldType::Time:
        case FieldType::Timestamp:
        case FieldType::Logical:
        case FieldType::AutoIncrement:
        case FieldType::Bcd:
        case FieldType::Bytes:
        case FieldType::FormattedMemo:
        case FieldType::Ole:
        case FieldType::Graphic:
            return true;
        default:
            return false;
    }
}

// The descriptor's size byte, which recordBytes then turns into the field's width in the record.
// Text and blob-like types use their declared size, BCD uses its decimal count, and every other
// type uses its fixed width.
int descriptorSizeByte(const FieldSpec& spec) {
    switch (spec.type) {
        case FieldType::Alpha:
        case FieldType::Bytes:
        case FieldType::Memo:
        case FieldType::Blob:
        case FieldType::FormattedMemo:
        case FieldType::Ole:
        case FieldType::Graphic:
            return spec.size;
        case FieldType::Bcd:
            return spec.decimals;
        default:
            return store::paradox::fixedSize(spec.type);
    }
}

class LayoutChecker {
public:
    LayoutChecker(const QString& tableName, const WriteOptions& options, const TextEncoder& text)
        : text_(text) {
        layout_.tableName = tableName;
        layout_.options = options;
    }

    TableLayout run(const QList<FieldSpec>& fields);

private:
    WriteError error(const QString& what) const {
        return WriteError(QStringLiteral("tabela %1: %2").arg(layout_.tableName, what));
    }
    void checkOptions() const;
    void addField(const FieldSpec& spec);
    void checkKey();
    void finish();

    // A reference only: the encoder must outlive the checker, which layOut's single expression
    // ensures.
    const TextEncoder& text_;
    TableLayout layout_;
    // Names stored upper-cased, so "Id" after "ID" is a duplicate.
    QSet<QString> names_;
    int autoIncrements_ = 0;
};

void LayoutChecker::checkOptions() const {
    const WriteOptions& options = layout_.options;
    // Only levels 9 to 12 pass. The level also decides the table-name slot and which types are
    // allowed.
    if (options.version < 9 || options.version > 12)
        throw error(QStringLiteral("nível de tabela %1 não suportado (9 a 12)").arg(options.version));
    if (options.blockSizeKb < 1 || options.blockSizeKb > 32)
        throw error(QStringLiteral("blocos de %1 KB fora do formato (1 a 32)").arg(options.blockSizeKb));
}

void LayoutChecker::addField(const FieldSpec& spec) {
    const QString where = QStringLiteral("tabela %1, campo %2").arg(layout_.tableName, spec.name);
    if (spec.name.isEmpty() || names_.contains(spec.name.toUpper()))
        throw error(QStringLiteral("nome de campo vazio ou repetido: '%1'").arg(spec.name));
    names_.insert(spec.name.toUpper());
    if (layout_.options.version < 10 && newerThanLevel9(spec.type))
        throw WriteError(QStringLiteral("%1: tipo 0x%2 não existe no nível %3")
                             .arg(where)
                             .arg(static_cast<int>(spec.type), 2, 16, QChar(u'0'))
                             .arg(layout_.options.version));
    // The fourth member gets the record size so far, the byte where this field starts. For fields
    // 4 and 8 bytes wide, that is 0 and then 4.
    LaidOutField field{spec, descriptorSizeByte(spec), 0, layout_.recordSize, text_.encode(spec.name, where)};
    field.size = store::paradox::recordBytes(spec.type, field.sizeByte);
    // A width of 0 from recordBytes is taken as a size the type cannot have. A size byte above 255
    // cannot be stored in the descriptor.
    if (field.size == 0 || field.sizeByte > 255)
        throw WriteError(
            QStringLiteral("%1: tamanho %2 fora do formato para o tipo").arg(where).arg(field.sizeByte));
    autoIncrements_ += spec.type == FieldType::AutoIncrement ? 1 : 0;
    layout_.recordSize += field.size;
    layout_.fields.append(field);
}

// Keyed tables are written in key order and the .PX is searched by it: only
// keys whose order is the order of their bytes can be written.
void LayoutChecker::checkKey() {
    const int keyFields = layout_.options.keyFields;
    // The key is the first keyFields fields. A count of 0 skips the loop and leaves keySize at 0.
    if (keyFields < 0 || keyFields > layout_.fields.size())
        throw error(QStringLiteral("%1 campos-chave numa tabela de %2 campos")
                        .arg(keyFields)
                        .arg(layout_.fields.size()));
    for (int i = 0; i < keyFields; ++i) {
        const FieldSpec& spec = layout_.fields[i].spec;
        if (store::paradox::isBlobType(spec.type))
            throw error(QStringLiteral("o campo %1, um blob, não pode ser chave").arg(spec.name));
        // A text key is allowed only with ascii, where byte order is the order sortByKey relies
        // on.
        if (spec.type == FieldType::Alpha && layout_.options.sortOrderId != QLatin1String("ascii"))
            throw error(QStringLiteral("a chave de texto %1 pede a ordem \"ascii\", não \"%2\"")
                            .arg(spec.name, layout_.options.sortOrderId));
        // keySize is the byte prefix that sortByKey compares and that each .PX entry copies: key
        // fields of 4 and 10 bytes give 14.
        layout_.keySize += layout_.fields[i].size;
    }
}

void LayoutChecker::finish() {
    layout_.blockSize = layout_.options.blockSizeKb * 1024;
    // Each block keeps 6 bytes for its header, so 2 KB blocks of 100-byte records hold (2048 - 6)
    // / 100 = 20.
    layout_.recordsPerBlock = (layout_.blockSize - 6) / std::max(1, layout_.recordSize);
    if (layout_.recordsPerBlock < 1)
        throw error(QStringLiteral("registros de %1 bytes não cabem em blocos de %2 KB")
                        .arg(layout_.recordSize)
                        .arg(layout_.options.blockSizeKb));
    // Level 12 headers reserve 261 bytes for the table name and older levels reserve 79. The
    // rejection below keeps at least one zero byte after the encoded name.
    layout_.tableNameSlot = layout_.options.version >= 12 ? 261 : 79;
    layout_.encodedTableName = text_.encode(layout_.tableName, QStringLiteral("nome da tabela"));
    if (layout_.encodedTableName.size() >= layout_.tableNameSlot)
        throw error(QStringLiteral("nome longo demais para o cabeçalho"));
    // The sort order name must match a listed id exactly, including case.
    const auto order = std::find_if(
        std::begin(kSortOrders), std::end(kSortOrders),
        [this](const SortOrder& o) { return layout_.options.sortOrderId == QLatin1String(o.id); });
    if (order == std::end(kSortOrders))
        throw error(
            QStringLiteral("ordem de classificação \"%1\" desconhecida").arg(layout_.options.sortOrderId));
    layout_.sortOrderCode = order->code;
}

TableLayout LayoutChecker::run(const QList<FieldSpec>& fields) {
    checkOptions();
    if (fields.isEmpty() || fields.size() > 255)
        throw error(QStringLiteral("%1 campos (de 1 a 255)").arg(fields.size()));
    for (const FieldSpec& spec : fields)
        addField(spec);
    if (autoIncrements_ > 1)
        throw error(QStringLiteral("mais de um campo de autoincremento"));
    checkKey();
    finish();
    return layout_;
}

}  // namespace

bool TableLayout::hasBlobs() const {
    return std::any_of(fields.cbegin(), fields.cend(),
                       [](const LaidOutField& f) { return store::paradox::isBlobType(f.spec.type); });
}

TableLayout layOut(const QString& tableName, const QList<FieldSpec>& fields, const WriteOptions& options,
                   const TextEncoder& text) {
    // A fresh checker for each call, so the name set and the autoincrement count never carry over
    // between tables.
    return LayoutChecker(tableName, options, text).run(fields);
}

}  // namespace zelvar::store::paradox::create

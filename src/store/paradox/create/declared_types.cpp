/*
 * Maps a SQL column's declared type, trimmed and upper-cased, to a field spec. It tries a
 * width-carrying character type first, then integer and floating names, then date and time names,
 * then BLOB and TEXT; anything left unmatched throws WriteError.
 */
#include "store/paradox/create/declared_types.h"

#include <QRegularExpression>

namespace zelvar::store::paradox::create {

namespace {

using store::paradox::FieldType;

constexpr int kMemoFieldSize = 60;  // a leader of 50 bytes in the record
constexpr int kBlobFieldSize = 10;  // no leader: the bytes live in the .MB

// Size 0 is enough here, because descriptorSizeByte takes a fixed type's width from the type and
// not from the spec.
FieldSpec fixed(const QString& name, FieldType type) {
    return {name, type, 0, 0};
}

}  // namespace

FieldSpec fieldForColumn(const QString& table, const QString& column, const QString& declaredType) {
    static const QRegularExpression textWithWidth(
        QStringLiteral("^(?:VAR)?CHAR(?:ACTER)?\\s*\\(\\s*(\\d+)\\s*\\)$"));
    const QString type = declaredType.trimmed().toUpper();
    if (const QRegularExpressionMatch match = textWithWidth.match(type); match.hasMatch()) {
        const int width = match.captured(1).toInt();
        // An alpha field's size must fit one byte, so wider text becomes a memo: VARCHAR(1000)
        // gives a 60-byte memo field.
        if (width > 255)
            return {column, FieldType::Memo, kMemoFieldSize, 0};
        // CHAR(0) matches the pattern but skips both returns, matches nothing below and throws.
        if (width >= 1)
            return {column, FieldType::Alpha, width, 0};
    }
    static const QStringList integers = {"INTEGER", "INT", "BIGINT", "SMALLINT", "TINYINT", "MEDIUMINT"};
    // Precision and scale are optional and ignored, as in DECIMAL(10,2): every such column becomes
    // a floating number field.
    static const QRegularExpression numbers(
        QStringLiteral("^(DOUBLE( PRECISION)?|REAL|FLOAT|NUMERIC|DECIMAL)"
                       "(\\s*\\(\\s*\\d+\\s*(,\\s*\\d+\\s*)?\\))?$"));
    if (integers.contains(type))
        return fixed(column, FieldType::Long);
    if (numbers.match(type).hasMatch())
        return fixed(column, FieldType::Number);
    if (type == QLatin1String("DATETIME") || type == QLatin1String("TIMESTAMP"))
        return fixed(column, FieldType::Timestamp);
    if (type == QLatin1String("DATE"))
        return fixed(column, FieldType::Date);
    if (type == QLatin1String("TIME"))
        return fixed(column, FieldType::Time);
    if (type == QLatin1String("BLOB"))
        return {column, FieldType::Blob, kBlobFieldSize, 0};
    if (type == QLatin1String("TEXT"))
        return {column, FieldType::Memo, kMemoFieldSize, 0};
    throw WriteError(
        QStringLiteral("tabela %1, coluna %2: o tipo \"%3\" não tem campo Paradox correspondente")
            .arg(table, column, declaredType));
}

}  // namespace zelvar::store::paradox::create

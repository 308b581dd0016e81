#include "export/product_table.h"

#include "export/stamps.h"
#include "store/text_width.h"

namespace zelvar::exporting {

namespace {

// Columns a new row takes as the program's own constants: the fiscal
// printer's truncation indicator, goods produced by others, the SPED item
// type of a finished product, and the P/ST flag.
const QList<BatchInsert::Constant> kInsertConstants{
    {QStringLiteral("IAT"), QStringLiteral("'T'")},
    {QStringLiteral("IPPT"), QStringLiteral("'T'")},
    {QStringLiteral("TIPO_ITEM_SPED"), QStringLiteral("'04'")},
    {QStringLiteral("PAF_P_ST"), QStringLiteral("'F'")},
};

}  // namespace

QStringList productInsertColumns(ProductTarget target, bool withScaleCode, bool withTaxAmount) {
    const bool counter = target == ProductTarget::Counter;
    QStringList columns;
    if (!counter)
        columns << QStringLiteral("ID");
    columns << QStringLiteral("CODIGO_INTERNO");
    if (withScaleCode)
        columns << QStringLiteral("CODIGO_BALANCA");
    if (counter)
        columns << QStringLiteral("ID");
    columns << QStringLiteral("ID_UNIDADE_PRODUTO") << QStringLiteral("GTIN") << QStringLiteral("NOME")
            << QStringLiteral("DESCRICAO") << QStringLiteral("DESCRICAO_PDV") << QStringLiteral("VALOR_VENDA")
            << QStringLiteral("ESTOQUE_MIN") << QStringLiteral("ESTOQUE_MAX") << QStringLiteral("NCM")
            << QStringLiteral("TAXA_IPI") << QStringLiteral("TAXA_ISSQN") << QStringLiteral("TAXA_PIS")
            << QStringLiteral("TAXA_COFINS") << QStringLiteral("TAXA_ICMS") << QStringLiteral("CST")
            << QStringLiteral("ECF_ICMS_ST");
    if (!counter)
        columns << QStringLiteral("SincronizacaoDorvak");
    if (!counter && withTaxAmount)
        columns << QStringLiteral("IMPOSTO");
    return columns;
}

const QList<BatchInsert::Constant>& productInsertConstants() {
    return kInsertConstants;
}

ProductTable::ProductTable(store::Connection& connection, const store::TableInfo& table,
                           const QString& tableName, ProductTarget target, bool writesTaxAmount)
    : connection_(connection),
      table_(table),
      tableName_(tableName),
      target_(target),
      writesTaxAmount_(target == ProductTarget::PointOfSale && writesTaxAmount) {}

ProductTable::~ProductTable() = default;

QStringList productRewriteColumns(ProductTarget target, bool withTaxAmount) {
    QStringList columns{
        QStringLiteral("NOME"),          QStringLiteral("GTIN"),        QStringLiteral("DESCRICAO"),
        QStringLiteral("DESCRICAO_PDV"), QStringLiteral("VALOR_VENDA"), QStringLiteral("ESTOQUE_MIN"),
        QStringLiteral("ESTOQUE_MAX"),   QStringLiteral("NCM"),         QStringLiteral("TAXA_IPI"),
        QStringLiteral("TAXA_ISSQN"),    QStringLiteral("TAXA_PIS"),    QStringLiteral("TAXA_COFINS")};
    if (withTaxAmount)
        columns << QStringLiteral("IMPOSTO");
    columns << QStringLiteral("TAXA_ICMS") << QStringLiteral("CST") << QStringLiteral("ECF_ICMS_ST");
    if (target == ProductTarget::PointOfSale)
        columns << QStringLiteral("SincronizacaoDorvak");
    return columns;
}

QStringList ProductTable::rewriteColumns() const {
    return productRewriteColumns(target_, writesTaxAmount_);
}

// The values of rewriteColumns(), numbers as the statement's numeric text
// would carry them.
QVariantList ProductTable::rewriteValues(const ProductValues& p) const {
    QVariantList values{p.cleanedDescription,           p.barcode,
                        p.cleanedDescription,           store::cutToWidth(p.cleanedDescription, 30),
                        asStatementNumber(p.salePrice), asStatementNumber(p.minimum),
                        asStatementNumber(p.maximum),   p.ncm,
                        asStatementNumber(p.ipi),       asStatementNumber(p.iss),
                        asStatementNumber(p.pis),       asStatementNumber(p.cofins)};
    if (writesTaxAmount_)
        values << asStatementNumber(p.taxAmount);
    values << asStatementNumber(p.icmsRate) << p.cst << p.substitutionCode;
    if (target_ == ProductTarget::PointOfSale)
        values << stampBinding(connection_, p.stamp);
    return values;
}

void ProductTable::prepareRewrite() {
    const QStringList columns = rewriteColumns();
    QString sql = QStringLiteral("UPDATE %1 SET \n").arg(tableName_);
    for (qsizetype i = 0; i < columns.size(); ++i)
        sql += QStringLiteral("%1%2 = :%2\n").arg(i == 0 ? QString() : QStringLiteral(", "), columns.at(i));
    sql += QStringLiteral("WHERE ") +
           connection_.dialect().exactEquals(QStringLiteral("Codigo_Interno"), QStringLiteral("Produto"));
    rewrite_ = std::make_unique<PositionalStatement>(connection_, sql);
    for (const QString& name : columns) {
        const store::ColumnInfo* column = table_.column(name);
        rewriteWidths_ << (column ? column->width : 0);
        rewritePositions_ << rewrite_->positions(name);
    }
    codePositions_ = rewrite_->positions(QStringLiteral("Produto"));
}

int ProductTable::rewrite(const ProductValues& product) {
    if (!rewrite_)
        prepareRewrite();
    const QVariantList values = rewriteValues(product);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        const int width = rewriteWidths_.at(i);
        const bool text = width > 0 && value.typeId() == QMetaType::QString;
        rewrite_->bind(rewritePositions_.at(i),
                       text ? QVariant(store::cutToWidth(value.toString(), width)) : value);
    }
    rewrite_->bind(codePositions_, product.code);
    rewrite_->exec();
    return rewrite_->rowsAffected();
}

// A new row's values, in the order of productInsertColumns(): the
// description as stored, numbers as they are.
QVariantList ProductTable::insertValues(const ProductValues& p, qint64 id) const {
    const bool counter = target_ == ProductTarget::Counter;
    QVariantList values;
    values.reserve(22);
    if (!counter)
        values << id;
    values << p.code;
    if (p.scaleCode)
        values << *p.scaleCode;
    if (counter)
        values << id;
    values << p.unitId << p.barcode << p.description << p.description << store::cutToWidth(p.description, 30)
           << p.salePrice << p.minimum << p.maximum << p.ncm << p.ipi << p.iss << p.pis << p.cofins
           << p.icmsRate << p.cst << p.substitutionCode;
    if (!counter)
        values << stampBinding(connection_, p.stamp);
    if (writesTaxAmount_)
        values << p.taxAmount;
    return values;
}

BatchInsert& ProductTable::insertFor(bool withScaleCode) {
    std::unique_ptr<BatchInsert>& batch = withScaleCode ? withScaleCode_ : withoutScaleCode_;
    if (!batch)
        batch = std::make_unique<BatchInsert>(connection_, table_, tableName_,
                                              productInsertColumns(target_, withScaleCode, writesTaxAmount_),
                                              kInsertConstants);
    return *batch;
}

void ProductTable::insert(const ProductValues& product, qint64 id) {
    // A product without a scale code leaves CODIGO_BALANCA unassigned, so its
    // rows go in statements without that column.
    insertFor(product.scaleCode.has_value()).add(insertValues(product, id));
}

void ProductTable::flush() {
    if (withScaleCode_)
        withScaleCode_->flush();
    if (withoutScaleCode_)
        withoutScaleCode_->flush();
}

}  // namespace zelvar::exporting

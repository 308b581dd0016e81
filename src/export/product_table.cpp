#include "export/product_table.h"

#include "store/text_width.h"

namespace zelvar::exporting {

namespace {

QString text(const char* value) { return QString::fromLatin1(value); }

}  // namespace

ProductTable::ProductTable(store::Connection& connection, ProductTarget target, bool writesTaxAmount)
    : target_(target),
      writesTaxAmount_(target == ProductTarget::PointOfSale && writesTaxAmount),
      table_(connection, QStringLiteral("Produto")) {}

ProductTable::~ProductTable() = default;

// The columns of the rewrite, in the order the statement lists them. Numbers
// go as the statement's numeric text would carry them.
store::Assignments ProductTable::rewriteValues(const ProductValues& p) const {
    store::Assignments values{
        {text("NOME"), p.cleanedDescription},
        {text("GTIN"), p.barcode},
        {text("DESCRICAO"), p.cleanedDescription},
        {text("DESCRICAO_PDV"), store::cutToWidth(p.cleanedDescription, 30)},
        {text("VALOR_VENDA"), asStatementNumber(p.salePrice)},
        {text("ESTOQUE_MIN"), asStatementNumber(p.minimum)},
        {text("ESTOQUE_MAX"), asStatementNumber(p.maximum)},
        {text("NCM"), p.ncm},
        {text("TAXA_IPI"), asStatementNumber(p.ipi)},
        {text("TAXA_ISSQN"), asStatementNumber(p.iss)},
        {text("TAXA_PIS"), asStatementNumber(p.pis)},
        {text("TAXA_COFINS"), asStatementNumber(p.cofins)},
    };
    if (writesTaxAmount_)
        values.append({text("IMPOSTO"), asStatementNumber(p.taxAmount)});
    values.append({text("TAXA_ICMS"), asStatementNumber(p.icmsRate)});
    values.append({text("CST"), p.cst});
    values.append({text("ECF_ICMS_ST"), p.substitutionCode});
    if (target_ == ProductTarget::PointOfSale)
        values.append({text("SincronizacaoDorvak"), p.stamp});
    return values;
}

int ProductTable::rewrite(const ProductValues& product) {
    const store::Assignments values = rewriteValues(product);
    if (!rewrite_) {
        QString sql = QStringLiteral("UPDATE Produto SET \n");
        for (qsizetype i = 0; i < values.size(); ++i)
            sql += QStringLiteral("%1%2 = :%2\n").arg(i == 0 ? QString() : QStringLiteral(", "), values.at(i).first);
        sql += QStringLiteral("WHERE ") +
               table_.connection().dialect().exactEquals(QStringLiteral("Codigo_Interno"), QStringLiteral("Produto"));
        rewrite_ = std::make_unique<store::Query>(table_.connection(), sql);
    }
    for (const auto& [column, value] : values)
        rewrite_->bind(column, table_.fit(column, value));
    rewrite_->bind(QStringLiteral("Produto"), product.code);
    rewrite_->exec();
    return rewrite_->rowsAffected();
}

// The columns of a new row, in the order each target assigns them.
store::Assignments ProductTable::insertValues(const ProductValues& p, qint64 id) const {
    store::Assignments values;
    const bool counter = target_ == ProductTarget::Counter;
    if (!counter)
        values.append({text("ID"), id});
    values.append({text("CODIGO_INTERNO"), p.code});
    if (p.scaleCode)
        values.append({text("CODIGO_BALANCA"), *p.scaleCode});
    if (counter)
        values.append({text("ID"), id});
    values << store::Assignments{
        {text("ID_UNIDADE_PRODUTO"), p.unitId},
        {text("GTIN"), p.barcode},
        {text("NOME"), p.description},
        {text("DESCRICAO"), p.description},
        {text("DESCRICAO_PDV"), store::cutToWidth(p.description, 30)},
        {text("VALOR_VENDA"), p.salePrice},
        {text("ESTOQUE_MIN"), p.minimum},
        {text("ESTOQUE_MAX"), p.maximum},
        {text("IAT"), text("T")},
        {text("IPPT"), text("T")},
        {text("NCM"), p.ncm},
        {text("TIPO_ITEM_SPED"), text("04")},
        {text("TAXA_IPI"), p.ipi},
        {text("TAXA_ISSQN"), p.iss},
        {text("TAXA_PIS"), p.pis},
        {text("TAXA_COFINS"), p.cofins},
        {text("TAXA_ICMS"), p.icmsRate},
        {text("CST"), p.cst},
        {text("PAF_P_ST"), text("F")},
        {text("ECF_ICMS_ST"), p.substitutionCode},
    };
    if (!counter)
        values.append({text("SincronizacaoDorvak"), p.stamp});
    if (writesTaxAmount_)
        values.append({text("IMPOSTO"), p.taxAmount});
    return values;
}

BatchInsert& ProductTable::insertFor(const store::Assignments& row, bool withScaleCode) {
    std::unique_ptr<BatchInsert>& batch = withScaleCode ? withScaleCode_ : withoutScaleCode_;
    if (!batch) {
        QStringList columns;
        for (const auto& assignment : row)
            columns << assignment.first;
        batch = std::make_unique<BatchInsert>(table_, columns);
    }
    return *batch;
}

void ProductTable::insert(const ProductValues& product, qint64 id) {
    const store::Assignments row = insertValues(product, id);
    QVariantList values;
    values.reserve(row.size());
    for (const auto& assignment : row)
        values << assignment.second;
    // A product without a scale code leaves CODIGO_BALANCA unassigned, so its
    // rows go in statements without that column.
    insertFor(row, product.scaleCode.has_value()).add(values);
}

void ProductTable::flush() {
    if (withScaleCode_)
        withScaleCode_->flush();
    if (withoutScaleCode_)
        withoutScaleCode_->flush();
}

}  // namespace zelvar::exporting

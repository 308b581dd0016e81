/*
 * Describes each column of the point of sale's and the counter's Produto once, in two tables: the
 * columns of a new row and the columns a rewrite sets. Each entry records which writes carry the
 * column and how its value comes from a product. A write's conditions (its target, a scale code,
 * the tax amount) pick the columns whose every condition holds. Those columns drive the lists
 * handed out, the rewrite statement and the two shapes of insert. ProductTable builds each
 * statement on first use and keeps it, binding texts cut to the widths the catalogue declares, and
 * queues inserts in batches until they are flushed.
 */
#include "export/product_table.h"

#include "export/stamps.h"
#include "store/positional_statement.h"
#include "store/text_width.h"

namespace zelvar::exporting {

namespace {

// A product and what a write adds to it, as the column tables read them.
struct ProductSource {
    const ProductValues& product;
    // Zero for a rewrite, since no rewrite column reads an ID.
    qint64 id;  // a new row's ID
    const store::Connection& connection;
};
using ValueOf = QVariant (*)(const ProductSource&);

// The writes that carry a column; every condition named must hold.
enum Carried : unsigned {
    // Zero, so the test in carried() holds for any conditions.
    Always = 0,
    AtPointOfSale = 1u << 0,
    AtCounter = 1u << 1,
    WithScaleCode = 1u << 2,
    WithTaxAmount = 1u << 3,
};

// One column of a write: the target column, when it is written, and its
// value (the source field with its transformation) or the program's own
// constant.
struct ProductColumn {
    const char* name;
    unsigned carried;
    ValueOf value;
    // The literal SQL text written for a column the program fills itself; such a column has no
    // value function.
    const char* constant = nullptr;
};

// The description as the point of sale's display keeps it.
QString displayed(const QString& description) {
    return store::cutToWidth(description, 30);
}

QVariant stampOf(const ProductSource& s) {
    return stampBinding(s.connection, s.product.stamp);
}

// A number as the rewrite statement's numeric text would carry it.
QVariant number(double value) {
    return asStatementNumber(value);
}

// A new row: the description as stored, numbers as they are. The constants
// are the fiscal printer's truncation indicator, goods produced by others,
// the SPED item type of a finished product, and the P/ST flag.
const ProductColumn kInsertColumns[] = {
    {"ID", AtPointOfSale, [](const ProductSource& s) -> QVariant { return s.id; }},
    {"CODIGO_INTERNO", Always, [](const ProductSource& s) -> QVariant { return s.product.code; }},
    {"CODIGO_BALANCA", WithScaleCode,
     [](const ProductSource& s) -> QVariant { return *s.product.scaleCode; }},
    {"ID", AtCounter, [](const ProductSource& s) -> QVariant { return s.id; }},
    {"ID_UNIDADE_PRODUTO", Always, [](const ProductSource& s) -> QVariant { return s.product.unitId; }},
    {"GTIN", Always, [](const ProductSource& s) -> QVariant { return s.product.barcode; }},
    {"NOME", Always, [](const ProductSource& s) -> QVariant { return s.product.description; }},
    {"DESCRICAO", Always, [](const ProductSource& s) -> QVariant { return s.product.description; }},
    {"DESCRICAO_PDV", Always,
     [](const ProductSource& s) -> QVariant { return displayed(s.product.description); }},
    {"VALOR_VENDA", Always, [](const ProductSource& s) -> QVariant { return s.product.salePrice; }},
    {"ESTOQUE_MIN", Always, [](const ProductSource& s) -> QVariant { return s.product.minimum; }},
    {"ESTOQUE_MAX", Always, [](const ProductSource& s) -> QVariant { return s.product.maximum; }},
    {"NCM", Always, [](const ProductSource& s) -> QVariant { return s.product.ncm; }},
    {"TAXA_IPI", Always, [](const ProductSource& s) -> QVariant { return s.product.ipi; }},
    {"TAXA_ISSQN", Always, [](const ProductSource& s) -> QVariant { return s.product.iss; }},
    {"TAXA_PIS", Always, [](const ProductSource& s) -> QVariant { return s.product.pis; }},
    {"TAXA_COFINS", Always, [](const ProductSource& s) -> QVariant { return s.product.cofins; }},
    {"TAXA_ICMS", Always, [](const ProductSource& s) -> QVariant { return s.product.icmsRate; }},
    {"CST", Always, [](const ProductSource& s) -> QVariant { return s.product.cst; }},
    {"ECF_ICMS_ST", Always, [](const ProductSource& s) -> QVariant { return s.product.substitutionCode; }},
    {"SincronizacaoDorvak", AtPointOfSale, stampOf},
    {"IMPOSTO", AtPointOfSale | WithTaxAmount,
     [](const ProductSource& s) -> QVariant { return s.product.taxAmount; }},
    {"IAT", Always, nullptr, "'T'"},
    {"IPPT", Always, nullptr, "'T'"},
    {"TIPO_ITEM_SPED", Always, nullptr, "'04'"},
    {"PAF_P_ST", Always, nullptr, "'F'"},
};

// A rewrite: the description without quotes, numbers as the statement's
// numeric text would carry them. ID, unit, scale code and the constants stay.
const ProductColumn kRewriteColumns[] = {
    {"NOME", Always, [](const ProductSource& s) -> QVariant { return s.product.cleanedDescription; }},
    {"GTIN", Always, [](const ProductSource& s) -> QVariant { return s.product.barcode; }},
    {"DESCRICAO", Always, [](const ProductSource& s) -> QVariant { return s.product.cleanedDescription; }},
    {"DESCRICAO_PDV", Always,
     [](const ProductSource& s) -> QVariant { return displayed(s.product.cleanedDescription); }},
    {"VALOR_VENDA", Always, [](const ProductSource& s) { return number(s.product.salePrice); }},
    {"ESTOQUE_MIN", Always, [](const ProductSource& s) { return number(s.product.minimum); }},
    {"ESTOQUE_MAX", Always, [](const ProductSource& s) { return number(s.product.maximum); }},
    {"NCM", Always, [](const ProductSource& s) -> QVariant { return s.product.ncm; }},
    {"TAXA_IPI", Always, [](const ProductSource& s) { return number(s.product.ipi); }},
    {"TAXA_ISSQN", Always, [](const ProductSource& s) { return number(s.product.iss); }},
    {"TAXA_PIS", Always, [](const ProductSource& s) { return number(s.product.pis); }},
    {"TAXA_COFINS", Always, [](const ProductSource& s) { return number(s.product.cofins); }},
    {"IMPOSTO", WithTaxAmount, [](const ProductSource& s) { return number(s.product.taxAmount); }},
    {"TAXA_ICMS", Always, [](const ProductSource& s) { return number(s.product.icmsRate); }},
    {"CST", Always, [](const ProductSource& s) -> QVariant { return s.product.cst; }},
    {"ECF_ICMS_ST", Always, [](const ProductSource& s) -> QVariant { return s.product.substitutionCode; }},
    {"SincronizacaoDorvak", AtPointOfSale, stampOf},
};

// The conditions a write meets.
unsigned conditions(ProductTarget target, bool withScaleCode, bool withTaxAmount) {
    // Exactly one target bit is set, so a column tied to the other target is never carried; the
    // insert table's two ID entries never both appear.
    unsigned met = target == ProductTarget::PointOfSale ? AtPointOfSale : AtCounter;
    if (withScaleCode)
        met |= WithScaleCode;
    if (withTaxAmount)
        met |= WithTaxAmount;
    return met;
}

// The columns of a table that a write with those conditions carries.
template <std::size_t N>
QList<const ProductColumn*> carried(const ProductColumn (&columns)[N], unsigned met) {
    QList<const ProductColumn*> result;
    for (const ProductColumn& column : columns) {
        // A column is carried when all of its bits are among those met. IMPOSTO's insert bits are
        // AtPointOfSale|WithTaxAmount, 1001 in binary. A point-of-sale write without the tax
        // amount meets 0001, and the AND gives 0001, not 1001, so IMPOSTO is left out.
        if ((column.carried & met) == column.carried)
            result << &column;
    }
    return result;
}

}  // namespace

QList<store::BatchColumn> productInsertColumns(ProductTarget target, bool withScaleCode, bool withTaxAmount) {
    // kInsertColumns lists ID twice: first for the point of sale, and after the code and scale
    // code for the counter. Each write carries exactly one of them, so the ID stands in a
    // different place in each target's statement. A bound column gets empty constant text.
    QList<store::BatchColumn> columns;
    for (const ProductColumn* column :
         carried(kInsertColumns, conditions(target, withScaleCode, withTaxAmount)))
        columns.append({QString::fromLatin1(column->name), QString::fromLatin1(column->constant)});
    return columns;
}

QList<store::BatchColumn> productInsertConstants() {
    QList<store::BatchColumn> constants;
    // Every constant is collected whatever the conditions; all of them are carried Always.
    for (const ProductColumn& column : kInsertColumns) {
        if (column.constant)
            constants.append({QString::fromLatin1(column.name), QString::fromLatin1(column.constant)});
    }
    return constants;
}

QStringList productRewriteColumns(ProductTarget target, bool withTaxAmount) {
    QStringList columns;
    // No rewrite column depends on the scale code, so that condition is passed as unmet.
    for (const ProductColumn* column : carried(kRewriteColumns, conditions(target, false, withTaxAmount)))
        columns << QString::fromLatin1(column->name);
    return columns;
}

namespace {

// Returns the bound insert column of that name among those the conditions carry, or nullptr.
// Constants are skipped, so asking for a constant's name also gives nullptr.
const ProductColumn* insertColumn(const char* name, unsigned met) {
    for (const ProductColumn* column : carried(kInsertColumns, met)) {
        if (!column->constant && qstrcmp(column->name, name) == 0)
            return column;
    }
    return nullptr;
}

QVariant cutToColumn(const QVariant& value, const store::TableInfo& table, const char* name) {
    const store::ColumnInfo* declared = table.column(QString::fromLatin1(name));
    // A value passes unchanged when the table declares no such column, declares no positive width
    // for it, or when the value is not text.
    if (!declared || declared->width <= 0 || value.typeId() != QMetaType::QString)
        return value;
    return store::cutToWidth(value.toString(), declared->width);
}

}  // namespace

QList<WrittenColumn> writtenProductColumns(const ProductValues& product, ProductTarget target,
                                           bool withTaxAmount, const store::TableInfo& table,
                                           const store::Connection& connection) {
    // The tax amount counts only at the point of sale, as in the ProductTable constructor.
    const unsigned met = conditions(target, false, withTaxAmount && target == ProductTarget::PointOfSale);
    const ProductSource source{product, 0, connection};
    QList<WrittenColumn> written;
    for (const ProductColumn* column : carried(kRewriteColumns, met)) {
        if (qstrcmp(column->name, "SincronizacaoDorvak") == 0)
            continue;
        const QVariant rewritten = cutToColumn(column->value(source), table, column->name);
        // The insert column of the same name gives the inserted value; when there is none, the
        // rewritten value stands for both. Descriptions go as stored into an insert and cleaned
        // into a rewrite; numbers go raw into an insert and through asStatementNumber in a
        // rewrite.
        const ProductColumn* insert = insertColumn(column->name, met);
        const QVariant inserted =
            insert ? cutToColumn(insert->value(source), table, column->name) : rewritten;
        written.append({QString::fromLatin1(column->name), rewritten, inserted});
    }
    // The unit is carried Always and is bound, so it is always found here; a rewrite leaves the
    // unit alone, so both values are the insert's.
    const ProductColumn* unit = insertColumn("ID_UNIDADE_PRODUTO", met);
    const QVariant unitId = unit->value(source);
    written.append({QString::fromLatin1(unit->name), unitId, unitId});
    return written;
}

// The rewrite statement together with, for each column, how its value is read, the width it is cut
// to and the positions it is bound at; codePositions are where the product code goes in the WHERE.
struct ProductTable::Rewrite {
    struct Column {
        ValueOf value;
        int width;             // characters, 0 when not a sized text
        QList<int> positions;  // in the statement
    };

    std::unique_ptr<store::PositionalStatement> statement;
    QList<Column> columns;
    QList<int> codePositions;
};

// One shape of new row: its batch insert and the value functions of its bound columns, in
// statement order; constant columns have no entry.
struct ProductTable::Insert {
    std::unique_ptr<store::BatchInsert> batch;
    QList<ValueOf> values;  // per bound column
};

ProductTable::ProductTable(store::Connection& connection, const store::TableInfo& table,
                           const QString& tableName, ProductTarget target, bool writesTaxAmount)
    : connection_(connection),
      table_(table),
      tableName_(tableName),
      target_(target),
      writesTaxAmount_(target == ProductTarget::PointOfSale && writesTaxAmount) {}

ProductTable::~ProductTable() = default;

ProductTable::Rewrite& ProductTable::rewriteStatement() {
    // Built on the first rewrite and kept for every later one.
    if (rewrite_)
        return *rewrite_;
    const QList<const ProductColumn*> columns =
        carried(kRewriteColumns, conditions(target_, false, writesTaxAmount_));
    QString sql = QStringLiteral("UPDATE %1 SET \n").arg(tableName_);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Each column is set from a parameter of its own name, and only the first has no leading
        // comma: UPDATE Produto SET NOME = :NOME, GTIN = :GTIN and so on, then WHERE with the
        // dialect's exact comparison of Codigo_Interno and Produto.
        sql += QStringLiteral("%1%2 = :%2\n")
                   .arg(i == 0 ? QString() : QStringLiteral(", "), QString::fromLatin1(columns.at(i)->name));
    }
    sql += QStringLiteral("WHERE ") +
           connection_.dialect().exactEquals(QStringLiteral("Codigo_Interno"), QStringLiteral("Produto"));
    auto rewrite = std::make_unique<Rewrite>();
    rewrite->statement = std::make_unique<store::PositionalStatement>(connection_, sql);
    for (const ProductColumn* column : columns) {
        const QString name = QString::fromLatin1(column->name);
        const store::ColumnInfo* declared = table_.column(name);
        rewrite->columns.append(
            {column->value, declared ? declared->width : 0, rewrite->statement->positions(name)});
    }
    rewrite->codePositions = rewrite->statement->positions(QStringLiteral("Produto"));
    rewrite_ = std::move(rewrite);
    return *rewrite_;
}

int ProductTable::rewrite(const ProductValues& product) {
    Rewrite& rewrite = rewriteStatement();
    const ProductSource source{product, 0, connection_};
    for (const Rewrite::Column& column : std::as_const(rewrite.columns)) {
        const QVariant value = column.value(source);
        // Only text values of columns with a positive width are cut; numbers and undeclared
        // columns are bound as they are.
        const bool text = column.width > 0 && value.typeId() == QMetaType::QString;
        rewrite.statement->bind(column.positions,
                                text ? QVariant(store::cutToWidth(value.toString(), column.width)) : value);
    }
    rewrite.statement->bind(rewrite.codePositions, product.code);
    rewrite.statement->exec();
    // Zero when no row's code equals the product's.
    return rewrite.statement->rowsAffected();
}

ProductTable::Insert& ProductTable::insertFor(bool withScaleCode) {
    // Inserts with and without a scale code are separate statements, each built on first use and
    // kept; the product alone decides which one is used.
    std::unique_ptr<Insert>& insert = withScaleCode ? withScaleCode_ : withoutScaleCode_;
    if (insert)
        return *insert;
    insert = std::make_unique<Insert>();
    QList<store::BatchColumn> columns;
    for (const ProductColumn* column :
         carried(kInsertColumns, conditions(target_, withScaleCode, writesTaxAmount_))) {
        columns.append({QString::fromLatin1(column->name), QString::fromLatin1(column->constant)});
        // Constants enter the statement's columns but take no value. values holds only the bound
        // columns, in the same order, so insert() can fill a row by walking that list.
        if (!column->constant)
            insert->values << column->value;
    }
    insert->batch = std::make_unique<store::BatchInsert>(connection_, table_, tableName_, columns,
                                                         store::BatchInsert::Sending::WhenFull);
    return *insert;
}

void ProductTable::insert(const ProductValues& product, qint64 id) {
    // A product without a scale code leaves CODIGO_BALANCA unassigned, so its
    // rows go in statements without that column.
    Insert& insert = insertFor(product.scaleCode.has_value());
    const ProductSource source{product, id, connection_};
    QVariantList values;
    values.reserve(insert.values.size());
    // One value per bound column, in the order values was built, so each row lines up with the
    // statement's columns.
    for (ValueOf value : std::as_const(insert.values))
        values << value(source);
    insert.batch->add(std::move(values));
}

void ProductTable::flush() {
    // Each shape that has been used is sent, the one with a scale code first; a shape never built
    // has nothing queued.
    if (withScaleCode_)
        withScaleCode_->batch->flush();
    if (withoutScaleCode_)
        withoutScaleCode_->batch->flush();
}

bool ProductTable::reloadLastInserts(bool withScaleCode, qsizetype rows, const QString& tableName,
                                     const store::TableInfo& target,
                                     const QList<store::BatchColumn>& columns) {
    const std::unique_ptr<Insert>& insert = withScaleCode ? withScaleCode_ : withoutScaleCode_;
    // Also false when this shape was never built, since it then has no last flush to reload.
    return insert && insert->batch->reloadInto(rows, tableName, target, columns);
}

}  // namespace zelvar::exporting

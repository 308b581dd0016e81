/*
 * Sets up and drives the products export tests. SetUp seeds the back office with a company in SP,
 * ICMS rate rows for SP and RJ, and the point of sale's product units. Tests then add or change
 * back-office products, run the step and read the results back from either target. runProducts
 * keeps one ProductsExport across runs and builds a new one only when there is none or the batch
 * size or counter route differs from the last run. productIn, pointOfSaleProduct, counterProduct
 * and idIn all find products by CODIGO_INTERNO; they differ only in what they give when none
 * matches.
 */
#include "products_fixture.h"

#include "store/table.h"

namespace zelvar::exporting::testing {

void ProductsTest::SetUp() {
    ExportTest::SetUp();
    // The company row is stamped at(7), an hour before the products' default stamp at(8).
    insert(backOffice(), QStringLiteral("Cad_Empresa"),
           {{QStringLiteral("RazaoSocial"), QStringLiteral("Malharia Teste Ltda")},
            {QStringLiteral("UF"), QStringLiteral("SP")},
            {QStringLiteral("Sincronizacao"), at(7)}});
    insert(backOffice(), QStringLiteral("Cad_ICMS"),
           {{QStringLiteral("UF"), QStringLiteral("SP")},
            {QStringLiteral("Aliquota1"), 18.0},
            {QStringLiteral("Aliquota2"), 12.0},
            {QStringLiteral("Aliquota3"), 7.0},
            {QStringLiteral("Aliquota4"), 25.0}});
    // RJ's rates are all 20, so they differ from SP's at every one of the four positions.
    insert(backOffice(), QStringLiteral("Cad_ICMS"),
           {{QStringLiteral("UF"), QStringLiteral("RJ")},
            {QStringLiteral("Aliquota1"), 20.0},
            {QStringLiteral("Aliquota2"), 20.0},
            {QStringLiteral("Aliquota3"), 20.0},
            {QStringLiteral("Aliquota4"), 20.0}});
    // Unit IDs 1, 3 and 4 leave 2 unused, so a unit's ID is not its position in this list.
    const struct {
        int id;
        const char* nome;
        const char* descricao;
    } units[] = {{1, "UN", "Unidade"}, {3, "PC", "Peça"}, {4, "KG", "Quilograma"}};
    for (const auto& unit : units) {
        insert(pointOfSale(), QStringLiteral("Unidade_Produto"),
               {{QStringLiteral("ID"), unit.id},
                {QStringLiteral("NOME"), QString::fromUtf8(unit.nome)},
                {QStringLiteral("DESCRICAO"), QString::fromUtf8(unit.descricao)}});
    }
}

void ProductsTest::addProduct(const QString& code, const QVariantHash& overrides) {
    QVariantHash row{
        {QStringLiteral("Produto"), code},
        {QStringLiteral("Descricao"), QStringLiteral("Camiseta %1").arg(code)},
        {QStringLiteral("Referencia"), QStringLiteral("REF-%1").arg(code)},
        {QStringLiteral("CodigoBarras"), QVariant()},
        {QStringLiteral("Unidade"), QStringLiteral("UN")},
        {QStringLiteral("Promocao"), QStringLiteral("F")},
        {QStringLiteral("Preco_Tabela"), 10.0},
        {QStringLiteral("Grosso"), 8.0},
        {QStringLiteral("Custo"), 5.0},
        {QStringLiteral("Minimo"), 1.0},
        {QStringLiteral("Maximo"), 20.0},
        {QStringLiteral("CF"), QStringLiteral("61091000")},
        {QStringLiteral("IPI"), 0.0},
        {QStringLiteral("ISS"), 0.0},
        {QStringLiteral("PIS"), 0.65},
        {QStringLiteral("Cofins"), 3.0},
        {QStringLiteral("Transparencia"), 30.0},
        {QStringLiteral("AliquotaICMS"), 1},
        {QStringLiteral("ST"), QStringLiteral("000")},
        {QStringLiteral("Comissao"), 0.0},
        {QStringLiteral("Tabela"), QStringLiteral("T")},
        {QStringLiteral("Inativo"), QStringLiteral("F")},
        {QStringLiteral("Sincronizacao"), at(8)},
    };
    // Each override replaces the default of the same column, and keys with no default are added as
    // new columns.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        row.insert(it.key(), it.value());
    insert(backOffice(), QStringLiteral("Cad_Produtos"), row);
}

void ProductsTest::changeProduct(const QString& code, const QVariantHash& columns) {
    store::Assignments values;
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
        values.append({it.key(), it.value()});
    // Only rows whose Produto equals code are updated; the other columns keep their values.
    store::Table(backOffice(), QStringLiteral("Cad_Produtos"))
        .update(values, {{QStringLiteral("Produto"), code}});
}

void ProductsTest::runProducts(int batchProducts, CounterRoute route) {
    // Zero or a negative size falls back to the step's default, so runProducts() and
    // runProducts(0) use the same batch.
    const int batch = batchProducts > 0 ? batchProducts : ProductsExport::kDefaultBatchProducts;
    // runProducts(2) twice reuses one step object, while runProducts(3) after them builds a new
    // one and records {3, route}.
    if (!step_ || settings_ != std::make_pair(batch, route)) {
        step_ = std::make_unique<ProductsExport>(batch, route);
        settings_ = {batch, route};
    }
    runStep(*step_);
}

std::optional<store::Record> ProductsTest::productIn(store::Connection& connection, const QString& code) {
    const QList<store::Record> found =
        rows(connection, QStringLiteral("SELECT * FROM Produto WHERE CODIGO_INTERNO = :Codigo ORDER BY ID"),
             {{QStringLiteral("Codigo"), code}});
    // The query already filters on the code, and this loop keeps only a row whose text equals it
    // exactly, taking the lowest ID first.
    for (const store::Record& row : found) {
        if (row.text(QStringLiteral("CODIGO_INTERNO")) == code)
            return row;
    }
    return std::nullopt;
}

store::Record ProductsTest::pointOfSaleProduct(const QString& code) {
    const std::optional<store::Record> row = productIn(pointOfSale(), code);
    // A missing product throws with the code in the message, so the test stops there instead of
    // reading an empty record.
    if (!row)
        throw std::runtime_error("no point-of-sale product " + code.toStdString());
    return *row;
}

store::Record ProductsTest::counterProduct(const QString& code) {
    const std::optional<store::Record> row = productIn(counter(), code);
    if (!row)
        throw std::runtime_error("no counter product " + code.toStdString());
    return *row;
}

void ProductsTest::addEarlierExport() {
    // Both targets get the same row with ID 9000, but only the point-of-sale copy gets the 07:00
    // SincronizacaoDorvak stamp.
    for (store::Connection* target : {&pointOfSale(), &counter()}) {
        QVariantHash row{{QStringLiteral("ID"), 9000},
                         {QStringLiteral("ID_UNIDADE_PRODUTO"), 1},
                         {QStringLiteral("CODIGO_INTERNO"), earlierCode()}};
        if (target == &pointOfSale())
            row.insert(QStringLiteral("SincronizacaoDorvak"), at(7));
        insert(*target, QStringLiteral("Produto"), row);
    }
}

void ProductsTest::emptyTargets() {
    // Both targets are emptied, so neither keeps a product from an earlier run.
    run(pointOfSale(), QStringLiteral("DELETE FROM Produto"));
    run(counter(), QStringLiteral("DELETE FROM Produto"));
}

qint64 ProductsTest::idIn(store::Connection& connection, const QString& code) {
    const std::optional<store::Record> row = productIn(connection, code);
    // -1 stands for no row, since an absent product has no ID to compare.
    return row ? row->integer(QStringLiteral("ID")) : -1;
}

}  // namespace zelvar::exporting::testing

// The counter's half of the products step: the point of sale's products
// under the point of sale's IDs.
#include "products_fixture.h"

namespace zelvar::exporting::testing {
namespace {

class CounterProductsTest : public ProductsTest {
protected:
    void addFrontRow(store::Connection& target, qint64 id, const QString& code) {
        QVariantHash row{{QStringLiteral("ID"), id},
                         {QStringLiteral("ID_UNIDADE_PRODUTO"), 1},
                         {QStringLiteral("CODIGO_INTERNO"), code},
                         {QStringLiteral("NOME"), QStringLiteral("antigo")}};
        if (&target == &pointOfSale())
            row.insert(QStringLiteral("SincronizacaoDorvak"), at(7));
        insert(target, QStringLiteral("Produto"), row);
    }
};

TEST_P(CounterProductsTest, NewProductGetsTheSameIdInBothDatabases) {
    addFrontRow(pointOfSale(), 10004, QStringLiteral("OLD"));
    addFrontRow(counter(), 10004, QStringLiteral("OLD"));
    addProduct(QStringLiteral("NEW"));
    runProducts();
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("NEW")), 10005);
    EXPECT_EQ(idIn(counter(), QStringLiteral("NEW")), 10005);
}

TEST_P(CounterProductsTest, ProductMissingFromTheCounterIsInsertedUnderThePointOfSalesId) {
    addFrontRow(pointOfSale(), 500, QStringLiteral("P"));
    addProduct(QStringLiteral("P"), {{QStringLiteral("Preco_Tabela"), 12.5}});
    runProducts();
    const store::Record row = counterProduct(QStringLiteral("P"));
    EXPECT_EQ(row.integer(QStringLiteral("ID")), 500);
    EXPECT_DOUBLE_EQ(row.number(QStringLiteral("VALOR_VENDA")), 12.5);
    EXPECT_EQ(row.text(QStringLiteral("IAT")), QStringLiteral("T"));
    EXPECT_EQ(pointOfSaleProduct(QStringLiteral("P")).text(QStringLiteral("NOME")), QStringLiteral("Camiseta P"));
}

TEST_P(CounterProductsTest, NumberingSkipsIdsTheCounterAlreadyGaveToOtherProducts) {
    addFrontRow(pointOfSale(), 10002, QStringLiteral("OLD"));
    addFrontRow(counter(), 10003, QStringLiteral("ELSE"));
    addProduct(QStringLiteral("A"));
    addProduct(QStringLiteral("B"));
    runProducts();
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("A")), 10004);
    EXPECT_EQ(idIn(counter(), QStringLiteral("A")), 10004);
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("B")), 10005);
    EXPECT_EQ(idIn(counter(), QStringLiteral("B")), 10005);
}

TEST_P(CounterProductsTest, ProductTheCounterHoldsAloneTakesTheCountersIdInThePointOfSale) {
    addFrontRow(pointOfSale(), 10002, QStringLiteral("OLD"));
    addFrontRow(counter(), 10500, QStringLiteral("C"));
    addProduct(QStringLiteral("B"));
    addProduct(QStringLiteral("C"));
    runProducts();
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("B")), 10003);
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("C")), 10500);
    EXPECT_EQ(idIn(counter(), QStringLiteral("C")), 10500);
    EXPECT_EQ(counterProduct(QStringLiteral("C")).text(QStringLiteral("NOME")), QStringLiteral("Camiseta C"));
}

TEST_P(CounterProductsTest, ProductWhoseIdTheCounterGaveToAnotherProductStaysOutOfTheCounter) {
    addFrontRow(pointOfSale(), 500, QStringLiteral("P"));
    addFrontRow(counter(), 500, QStringLiteral("Q"));
    addProduct(QStringLiteral("P"));
    addProduct(QStringLiteral("R"));
    runProducts();
    EXPECT_FALSE(productIn(counter(), QStringLiteral("P")).has_value());
    EXPECT_EQ(counterProduct(QStringLiteral("Q")).text(QStringLiteral("NOME")), QStringLiteral("antigo"));
    EXPECT_EQ(pointOfSaleProduct(QStringLiteral("P")).text(QStringLiteral("NOME")), QStringLiteral("Camiseta P"));
    EXPECT_EQ(idIn(counter(), QStringLiteral("R")), idIn(pointOfSale(), QStringLiteral("R")));
    EXPECT_TRUE(notes.last().contains(QStringLiteral("1 fora do balcão"))) << notes.last().toStdString();
}

TEST_P(CounterProductsTest, CodesAreMatchedExactly) {
    addFrontRow(pointOfSale(), 600, QStringLiteral("ab12"));
    addFrontRow(counter(), 600, QStringLiteral("ab12"));
    addProduct(QStringLiteral("AB12"));
    runProducts();
    for (store::Connection* target : {&pointOfSale(), &counter()}) {
        EXPECT_EQ(idIn(*target, QStringLiteral("AB12")), 601);
        EXPECT_EQ(scalar(*target, QStringLiteral("SELECT NOME FROM Produto WHERE ID = 600")).toString(), QStringLiteral("antigo"));
    }
}

ZELVAR_INSTANTIATE_FOR_ENGINES(CounterProductsTest);

}  // namespace
}  // namespace zelvar::exporting::testing

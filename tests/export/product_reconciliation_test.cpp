// The products step brings both targets in step at the program's first run,
// and no other writer's stamp hides a later change.
#include "products_fixture.h"

namespace zelvar::exporting::testing {
namespace {

class ProductReconciliationTest : public ProductsTest {
protected:
    // A point-of-sale row as another writer leaves it: a product created for
    // a pre-sale carries that step's own time as its stamp.
    void addPointOfSaleRow(qint64 id, const QString& code, const QDateTime& stamp, const QString& name) {
        // The stamp goes into SincronizacaoDorvak exactly as given, so a test can place it later
        // than, equal to or earlier than the back office's stamps.
        insert(pointOfSale(), QStringLiteral("Produto"),
               {{QStringLiteral("ID"), id},
                {QStringLiteral("ID_UNIDADE_PRODUTO"), 1},
                {QStringLiteral("CODIGO_INTERNO"), code},
                {QStringLiteral("NOME"), name},
                {QStringLiteral("SincronizacaoDorvak"), stamp}});
    }

    void addCounterRow(qint64 id, const QString& code, const QString& name) {
        // Counter rows carry no stamp column.
        insert(counter(), QStringLiteral("Produto"),
               {{QStringLiteral("ID"), id},
                {QStringLiteral("ID_UNIDADE_PRODUTO"), 1},
                {QStringLiteral("CODIGO_INTERNO"), code},
                {QStringLiteral("NOME"), name}});
    }

    QString nameIn(store::Connection& target, const QString& code) {
        const std::optional<store::Record> row = productIn(target, code);
        return row ? row->text(QStringLiteral("NOME")) : QStringLiteral("<none>");
    }
};

// The point of sale's newest stamp is 12:00, yet the first run also copies A (07:00) and B
// (08:00), not just C (13:00). A keeps 10000, B gets the next ID, 10001, and A's stamp is replaced
// with the back office's 07:00.
TEST_P(ProductReconciliationTest, TheFirstRunCopiesProductsOlderThanThePointOfSalesNewestStamp) {
    addPointOfSaleRow(10000, QStringLiteral("A"), at(12), QStringLiteral("criado na pré-venda"));
    addCounterRow(10000, QStringLiteral("A"), QStringLiteral("criado na pré-venda"));
    addProduct(QStringLiteral("A"), {{QStringLiteral("Sincronizacao"), at(7)}});
    addProduct(QStringLiteral("B"), {{QStringLiteral("Sincronizacao"), at(8)}});
    addProduct(QStringLiteral("C"), {{QStringLiteral("Sincronizacao"), at(13)}});
    runProducts();
    for (store::Connection* target : {&pointOfSale(), &counter()}) {
        SCOPED_TRACE(target->databaseName().toStdString());
        EXPECT_EQ(nameIn(*target, QStringLiteral("A")), QStringLiteral("Camiseta A"));
        EXPECT_EQ(nameIn(*target, QStringLiteral("B")), QStringLiteral("Camiseta B"));
        EXPECT_EQ(nameIn(*target, QStringLiteral("C")), QStringLiteral("Camiseta C"));
        EXPECT_EQ(idIn(*target, QStringLiteral("A")), 10000);
        EXPECT_EQ(idIn(*target, QStringLiteral("B")), 10001);
    }
    EXPECT_EQ(pointOfSaleProduct(QStringLiteral("A")).dateTime(QStringLiteral("SincronizacaoDorvak")), at(7));
}

// Here the point-of-sale stamp equals the back office's (08:00). The first run issues no UPDATE or
// INSERT on the point of sale and leaves the hand-edited name in both targets.
TEST_P(ProductReconciliationTest, TheFirstRunLeavesACopyInStepAsItIs) {
    addPointOfSaleRow(500, QStringLiteral("P"), at(8), QStringLiteral("ajustado à mão"));
    addCounterRow(500, QStringLiteral("P"), QStringLiteral("ajustado à mão"));
    addProduct(QStringLiteral("P"), {{QStringLiteral("Sincronizacao"), at(8)}});
    StatementLog log;
    log.attach(pointOfSale());
    runProducts();
    EXPECT_EQ(nameIn(pointOfSale(), QStringLiteral("P")), QStringLiteral("ajustado à mão"));
    EXPECT_EQ(nameIn(counter(), QStringLiteral("P")), QStringLiteral("ajustado à mão"));
    EXPECT_EQ(log.count(QStringLiteral("UPDATE")) + log.count(QStringLiteral("INSERT")), 0);
}

// A counter without the product receives it under the point of sale's ID, 500, rather than a newly
// numbered one.
TEST_P(ProductReconciliationTest, TheFirstRunGivesTheCounterWhatItLacksUnderThePointOfSalesId) {
    addPointOfSaleRow(500, QStringLiteral("P"), at(8), QStringLiteral("Camiseta P"));
    addProduct(QStringLiteral("P"), {{QStringLiteral("Sincronizacao"), at(8)}});
    runProducts();
    EXPECT_EQ(idIn(counter(), QStringLiteral("P")), 500);
    EXPECT_EQ(nameIn(counter(), QStringLiteral("P")), QStringLiteral("Camiseta P"));
}

// The 23:00 stamp written by another writer must not become the cutoff. A's 09:00 change, earlier
// than 23:00, still reaches both targets with price 50.0.
TEST_P(ProductReconciliationTest, AnotherWritersLaterStampHidesNoChangeFromLaterRuns) {
    addProduct(QStringLiteral("A"), {{QStringLiteral("Sincronizacao"), at(8)}});
    runProducts();
    addPointOfSaleRow(20000, QStringLiteral("PV"), at(23), QStringLiteral("criado na pré-venda"));
    changeProduct(QStringLiteral("A"), {{QStringLiteral("Preco_Tabela"), 50.0}, {QStringLiteral("Sincronizacao"), at(9)}});
    runProducts();
    EXPECT_DOUBLE_EQ(pointOfSaleProduct(QStringLiteral("A")).number(QStringLiteral("VALOR_VENDA")), 50.0);
    EXPECT_DOUBLE_EQ(counterProduct(QStringLiteral("A")).number(QStringLiteral("VALOR_VENDA")), 50.0);
}

// With the counter inactive, the run leaves it empty. Reactivating it within the same program is
// enough for the next run to give it every product under the point of sale's IDs, without a
// restart.
TEST_P(ProductReconciliationTest, ACounterThatComesIntoUseReceivesEveryProduct) {
    addProduct(QStringLiteral("A"));
    addProduct(QStringLiteral("B"));
    db().BalcaoAtivo = false;
    runProducts();
    EXPECT_EQ(scalar(counter(), QStringLiteral("SELECT COUNT(*) FROM Produto")).toInt(), 0);
    db().BalcaoAtivo = true;
    runProducts();
    EXPECT_EQ(idIn(counter(), QStringLiteral("A")), idIn(pointOfSale(), QStringLiteral("A")));
    EXPECT_EQ(idIn(counter(), QStringLiteral("B")), idIn(pointOfSale(), QStringLiteral("B")));
}

// Later runs pick up only stamps later than the newest already written. EQUAL, stamped the same
// 09:00, is skipped, and the emptied counter is not refilled. After a restart, the first run
// exports EQUAL and restores A in the counter under the point of sale's ID.
TEST_P(ProductReconciliationTest, OnlyTheFirstRunOfTheProgramLooksBeyondTheNewestStampWritten) {
    addProduct(QStringLiteral("A"), {{QStringLiteral("Sincronizacao"), at(9)}});
    runProducts();
    run(counter(), QStringLiteral("DELETE FROM Produto"));
    addProduct(QStringLiteral("EQUAL"), {{QStringLiteral("Sincronizacao"), at(9)}});
    runProducts();
    EXPECT_FALSE(productIn(pointOfSale(), QStringLiteral("EQUAL")).has_value());
    EXPECT_FALSE(productIn(counter(), QStringLiteral("A")).has_value());

    restartProgram();
    runProducts();
    EXPECT_TRUE(productIn(pointOfSale(), QStringLiteral("EQUAL")).has_value());
    EXPECT_EQ(idIn(counter(), QStringLiteral("A")), idIn(pointOfSale(), QStringLiteral("A")));
}

ZELVAR_INSTANTIATE_FOR_ENGINES(ProductReconciliationTest);

}  // namespace
}  // namespace zelvar::exporting::testing

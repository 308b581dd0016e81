// The products step's stamps against every engine: a stamp ahead of the
// clock, a fraction of a second, a point of sale frozen by a wrong stamp.
#include "export/stamps.h"
#include "products_fixture.h"

namespace zelvar::exporting::testing {
namespace {

class ProductStampsTest : public ProductsTest {
protected:
    double price(store::Connection& target, const QString& code) {
        return productIn(target, code)->number(QStringLiteral("VALOR_VENDA"));
    }
    QDateTime pointOfSaleStamp(const QString& code) {
        return fullStampOf(pointOfSaleProduct(code).value(QStringLiteral("SincronizacaoDorvak")));
    }
};

const QDateTime kFarFuture(QDate(9999, 12, 31), QTime(23, 59, 59));

TEST_P(ProductStampsTest, AStampAheadOfTheClockNeverBecomesTheThresholdAndIsReported) {
    clock.set(at(9));
    addProduct(QStringLiteral("FUT"),
               {{QStringLiteral("Preco_Tabela"), 14.35}, {QStringLiteral("Sincronizacao"), kFarFuture}});
    addProduct(QStringLiteral("NEAR"),
               {{QStringLiteral("Sincronizacao"), at(9, 2)}});  // a clock 2 minutes fast
    addProduct(QStringLiteral("OK"),
               {{QStringLiteral("Preco_Tabela"), 11.45}, {QStringLiteral("Sincronizacao"), at(8)}});
    runProducts();
    EXPECT_DOUBLE_EQ(price(pointOfSale(), QStringLiteral("FUT")), 14.35);
    EXPECT_DOUBLE_EQ(price(counter(), QStringLiteral("FUT")), 14.35);
    EXPECT_EQ(pointOfSaleStamp(QStringLiteral("FUT")), at(8, 59, 59)) << "the second before the run's";
    EXPECT_EQ(pointOfSaleStamp(QStringLiteral("NEAR")), at(8, 59, 59));
    EXPECT_EQ(pointOfSaleStamp(QStringLiteral("OK")), at(8));
    const QString reported = notes.filter(QStringLiteral("no futuro")).join(u'\n');
    EXPECT_TRUE(reported.contains(QStringLiteral("FUT (31/12/9999 23:59:59)")))
        << notes.join(u'\n').toStdString();
    EXPECT_FALSE(reported.contains(QStringLiteral("NEAR"))) << reported.toStdString();

    // A price changed after the run leaves at the next one.
    clock.set(at(9, 5));
    changeProduct(QStringLiteral("OK"),
                  {{QStringLiteral("Preco_Tabela"), 12.65}, {QStringLiteral("Sincronizacao"), at(9, 4, 30)}});
    notes.clear();
    runProducts();
    EXPECT_DOUBLE_EQ(price(pointOfSale(), QStringLiteral("OK")), 12.65);
    EXPECT_DOUBLE_EQ(price(counter(), QStringLiteral("OK")), 12.65);
    // The clock passed NEAR's stamp: it goes with its own now. FUT goes at
    // every run, reported, until its stamp is mended.
    EXPECT_EQ(pointOfSaleStamp(QStringLiteral("NEAR")), at(9, 2));
    EXPECT_EQ(pointOfSaleStamp(QStringLiteral("FUT")), at(9, 4, 59));
    EXPECT_EQ(notes.filter(QStringLiteral("FUT (31/12/9999")).size(), 1) << notes.join(u'\n').toStdString();
}

// A bulk price change in the back office runs for seconds while a run copies:
// a product changed later in the second of one it copied carries the same
// whole-second stamp, and must still leave at the next run.
TEST_P(ProductStampsTest, AChangeLaterInTheSecondOfARunLeavesAtTheNextRun) {
    clock.set(at(9).addMSecs(300));
    addProduct(QStringLiteral("A"),
               {{QStringLiteral("Preco_Tabela"), 10.15}, {QStringLiteral("Sincronizacao"), at(9)}});
    addProduct(QStringLiteral("B"),
               {{QStringLiteral("Preco_Tabela"), 20.35}, {QStringLiteral("Sincronizacao"), at(8)}});
    runProducts();
    EXPECT_DOUBLE_EQ(price(pointOfSale(), QStringLiteral("A")), 10.15);
    EXPECT_EQ(pointOfSaleStamp(QStringLiteral("B")), at(8)) << "an older stamp is copied as it is";

    // At 09:00:00.700, after the run read A: the back office's clock reads 09:00:00.
    changeProduct(QStringLiteral("A"),
                  {{QStringLiteral("Preco_Tabela"), 10.95}, {QStringLiteral("Sincronizacao"), at(9)}});
    clock.set(at(9, 0, 30));
    runProducts();
    EXPECT_DOUBLE_EQ(price(pointOfSale(), QStringLiteral("A")), 10.95);
    EXPECT_DOUBLE_EQ(price(counter(), QStringLiteral("A")), 10.95);
    EXPECT_EQ(pointOfSaleStamp(QStringLiteral("A")), at(9)) << "once its second has passed, its own stamp";
}

TEST_P(ProductStampsTest, APointOfSaleFrozenByAStampAheadOfTheClockLetsEveryChangeSinceThrough) {
    clock.set(at(9));
    addProduct(QStringLiteral("A"),
               {{QStringLiteral("Preco_Tabela"), 10.15}, {QStringLiteral("Sincronizacao"), at(8)}});
    addProduct(QStringLiteral("B"),
               {{QStringLiteral("Preco_Tabela"), 20.35}, {QStringLiteral("Sincronizacao"), at(8, 10)}});
    runProducts();
    // An earlier version copied a wrong back-office stamp into B's row.
    run(pointOfSale(),
        QStringLiteral(
            "UPDATE Produto SET SincronizacaoDorvak = '9999-12-31 00:00:00' WHERE CODIGO_INTERNO = 'B'"));
    changeProduct(QStringLiteral("A"),
                  {{QStringLiteral("Preco_Tabela"), 10.95}, {QStringLiteral("Sincronizacao"), at(8, 20)}});
    runProducts();
    EXPECT_DOUBLE_EQ(price(pointOfSale(), QStringLiteral("A")), 10.95);
    EXPECT_DOUBLE_EQ(price(counter(), QStringLiteral("A")), 10.95);
    EXPECT_EQ(pointOfSaleStamp(QStringLiteral("B")), at(8, 10));
    EXPECT_EQ(fullStampOf(scalar(pointOfSale(),
                                 QStringLiteral("SELECT MAX(SincronizacaoDorvak) DataMaxima FROM Produto"))),
              at(8, 20));
}

// MariaDB's DATETIME keeps whole seconds, so only a back office that keeps
// fractions can hold these stamps.
TEST_P(ProductStampsTest, AFractionOfASecondIsKeptAndNeitherSelectsTheProductAgainNorHidesALaterOne) {
    if (!keepsFractions(backOffice()))
        GTEST_SKIP() << "the back office keeps whole seconds";
    addProduct(QStringLiteral("F1"));
    run(backOffice(),
        QStringLiteral(
            "UPDATE Cad_Produtos SET Sincronizacao = '2026-03-12 08:00:00.500' WHERE Produto = 'F1'"));
    runProducts();
    EXPECT_EQ(pointOfSaleStamp(QStringLiteral("F1")), at(8).addMSecs(500));

    runProducts();
    EXPECT_EQ(notes.last(), QStringLiteral("nenhum produto alterado"));

    // A change later in the same second is later all the same.
    addProduct(QStringLiteral("F2"));
    run(backOffice(),
        QStringLiteral(
            "UPDATE Cad_Produtos SET Sincronizacao = '2026-03-12 08:00:00.750', Preco_Tabela = 31.45 "
            "WHERE Produto IN ('F1', 'F2')"));
    runProducts();
    EXPECT_DOUBLE_EQ(price(pointOfSale(), QStringLiteral("F1")), 31.45);
    EXPECT_DOUBLE_EQ(price(counter(), QStringLiteral("F2")), 31.45);
    EXPECT_EQ(pointOfSaleStamp(QStringLiteral("F1")), at(8).addMSecs(750));
    runProducts();
    EXPECT_EQ(notes.last(), QStringLiteral("nenhum produto alterado"));
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(ProductStampsTest);

}  // namespace
}  // namespace zelvar::exporting::testing

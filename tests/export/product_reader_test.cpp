// The products are read on a thread of their own while the targets are
// written: a failure on either side ends the run with whole batches written,
// and the next run completes it.
#include "export/product_selection.h"
#include "products_fixture.h"
#include "store/transaction.h"

namespace zelvar::exporting::testing {
namespace {

// More than one page of the selection, and many more than the reader keeps
// waiting for the writer.
constexpr int kProducts = ProductSelection::kPageRows + 100;
constexpr int kBatch = 1000;

class ProductReaderTest : public ProductsTest {
protected:
    void SetUp() override {
        ProductsTest::SetUp();
        addEarlierExport();  // the runs go batch by batch
        store::Transaction transaction(backOffice());
        for (int i = 0; i < kProducts; ++i) {
            addProduct(QStringLiteral("P%1").arg(i, 5, 10, QChar(u'0')),
                       {{QStringLiteral("Sincronizacao"), at(8 + i / 3600, i / 60 % 60, i % 60)}});
        }
        transaction.commit();
    }

    // This test's products in a target.
    int countIn(store::Connection& target) {
        return scalar(target,
                      QStringLiteral("SELECT COUNT(*) FROM Produto WHERE CODIGO_INTERNO <> :Anterior"),
                      {{QStringLiteral("Anterior"), earlierCode()}})
            .toInt();
    }

    // Both targets hold the same products under the same IDs.
    void expectTargetsAlike() {
        EXPECT_EQ(countIn(counter()), countIn(pointOfSale()));
        EXPECT_EQ(scalar(pointOfSale(),
                         QStringLiteral("SELECT COUNT(*) FROM Produto p JOIN mini.Produto b "
                                        "ON b.ID = p.ID AND b.CODIGO_INTERNO = p.CODIGO_INTERNO "
                                        "WHERE p.CODIGO_INTERNO <> :Anterior"),
                         {{QStringLiteral("Anterior"), earlierCode()}})
                      .toInt(),
                  countIn(pointOfSale()));
    }
};

TEST_P(ProductReaderTest, AReadingFailureEndsTheRunAfterWholeBatchesAndTheNextRunCompletesIt) {
    StatementLog log;
    int pages = 0;
    log.failWhen = [&pages](const QString& sql, int) {
        return sql.startsWith(QStringLiteral("SELECT * ")) && ++pages == 2;
    };
    log.attach(backOffice());
    EXPECT_THROW(runProducts(kBatch), store::DbError);
    const int written = countIn(pointOfSale());
    EXPECT_GE(written, kBatch);
    EXPECT_LE(written, ProductSelection::kPageRows);
    expectTargetsAlike();

    backOffice().setStatementHook({});
    runProducts(kBatch);
    EXPECT_EQ(countIn(pointOfSale()), kProducts);
    expectTargetsAlike();
}

TEST_P(ProductReaderTest, AWritingFailureStopsTheReaderWhereverItWaits) {
    StatementLog log;
    // New rows go by statement or, on a server, by bulk load.
    log.failWhen = [&log](const QString& sql, int) {
        const bool writesRows =
            sql.startsWith(QStringLiteral("INSERT")) || sql.startsWith(QStringLiteral("LOAD DATA"));
        return writesRows && log.count(QStringLiteral("COMMIT")) >= 1;
    };
    log.attach(pointOfSale());
    EXPECT_THROW(runProducts(kBatch), store::DbError);
    const int written = countIn(pointOfSale());
    EXPECT_GE(written, kBatch);
    EXPECT_LT(written, kProducts);
    expectTargetsAlike();

    pointOfSale().setStatementHook({});
    runProducts(kBatch);
    EXPECT_EQ(countIn(pointOfSale()), kProducts);
    expectTargetsAlike();
}

// Into empty targets the run reads in code order: every page once, the
// next page from the last code of the one before.
TEST_P(ProductReaderTest, AFirstExportReadsEveryPageOnceInCodeOrder) {
    emptyTargets();
    StatementLog log;
    log.attach(backOffice());
    runProducts(kBatch);
    EXPECT_EQ(log.count(QStringLiteral("SELECT * ")), 2);
    for (const QString& sql : log.statements()) {
        if (sql.startsWith(QStringLiteral("SELECT * ")))
            EXPECT_TRUE(sql.contains(QStringLiteral("ORDER BY Produto"))) << sql.toStdString();
    }
    EXPECT_EQ(countIn(pointOfSale()), kProducts);
    expectTargetsAlike();
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("P00000")), 10000);
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("P%1").arg(kProducts - 1, 5, 10, QChar(u'0'))),
              10000 + kProducts - 1);
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(ProductReaderTest);

}  // namespace
}  // namespace zelvar::exporting::testing

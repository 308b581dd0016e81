// What a failed products run leaves behind, and how the next run completes
// it; a first export, which goes whole.
#include "products_fixture.h"

namespace zelvar::exporting::testing {
namespace {

// Six products whose stamps run against their codes: P6 is the oldest
// change, P1 the newest.
class SixProductsTest : public ProductsTest {
protected:
    void SetUp() override {
        ProductsTest::SetUp();
        for (int i = 1; i <= 6; ++i)
            addProduct(code(i), {{QStringLiteral("Sincronizacao"), at(8, 7 - i)},
                                 {QStringLiteral("Preco_Tabela"), 10.0 * i}});
    }

    static QString code(int i) { return QStringLiteral("P%1").arg(i); }
    static const char* nameOf(CounterRoute route) {
        return route == CounterRoute::Automatic ? "through the point of sale"
                                                : "over the counter's connection";
    }

    // The codes of this test's products in a target.
    QStringList codesIn(store::Connection& target) {
        QStringList codes;
        for (const store::Record& row :
             rows(target,
                  QStringLiteral("SELECT CODIGO_INTERNO FROM Produto WHERE CODIGO_INTERNO <> :Anterior "
                                 "ORDER BY CODIGO_INTERNO"),
                  {{QStringLiteral("Anterior"), earlierCode()}}))
            codes << row.text(QStringLiteral("CODIGO_INTERNO"));
        return codes;
    }

    // Every product in both targets, under one ID, with its data.
    void expectEveryProductWhole() {
        QSet<qint64> ids;
        for (int i = 1; i <= 6; ++i) {
            SCOPED_TRACE(code(i).toStdString());
            const qint64 id = idIn(pointOfSale(), code(i));
            EXPECT_EQ(idIn(counter(), code(i)), id);
            ids.insert(id);
            EXPECT_DOUBLE_EQ(pointOfSaleProduct(code(i)).number(QStringLiteral("VALOR_VENDA")), 10.0 * i);
            EXPECT_DOUBLE_EQ(counterProduct(code(i)).number(QStringLiteral("VALOR_VENDA")), 10.0 * i);
        }
        EXPECT_EQ(ids.size(), 6);
        EXPECT_EQ(codesIn(pointOfSale()).size(), 6);
        EXPECT_EQ(codesIn(counter()).size(), 6);
    }
};

// After an earlier export the six go two per batch, in stamp order.
class ProductFailureTest : public SixProductsTest {
protected:
    void SetUp() override {
        SixProductsTest::SetUp();
        addEarlierExport();
    }

    void startFromTheEarlierExport() {
        emptyTargets();
        addEarlierExport();
    }
};

TEST_P(ProductFailureTest, FailureMidRunKeepsWholeBatchesAndTheNextRunCompletesTheRest) {
    for (CounterRoute route : {CounterRoute::Automatic, CounterRoute::OwnConnection}) {
        SCOPED_TRACE(nameOf(route));
        startFromTheEarlierExport();
        StatementLog log;
        log.failWhen = [&log](const QString& sql, int) {
            return sql.startsWith(QStringLiteral("INSERT")) && log.count(QStringLiteral("COMMIT")) >= 1;
        };
        log.attach(pointOfSale());
        EXPECT_THROW(runProducts(2, route), store::DbError);

        // The first batch, the two oldest changes, is in both; nothing else
        // is anywhere.
        const QStringList firstBatch{code(5), code(6)};
        EXPECT_EQ(codesIn(pointOfSale()), firstBatch);
        EXPECT_EQ(codesIn(counter()), firstBatch);
        EXPECT_EQ(idIn(counter(), code(6)), idIn(pointOfSale(), code(6)));

        pointOfSale().setStatementHook({});
        runProducts(2, route);
        expectEveryProductWhole();
    }
}

TEST_P(ProductFailureTest, ThroughThePointOfSaleAFailedCommitLeavesTheBatchInNeitherTarget) {
    StatementLog log;
    log.failWhen = [&log](const QString& sql, int) {
        return sql == QStringLiteral("COMMIT") && log.count(QStringLiteral("COMMIT")) == 2;
    };
    log.attach(pointOfSale());
    EXPECT_THROW(runProducts(2), store::DbError);
    EXPECT_EQ(codesIn(pointOfSale()), (QStringList{code(5), code(6)}));
    EXPECT_EQ(codesIn(counter()), (QStringList{code(5), code(6)}));

    pointOfSale().setStatementHook({});
    runProducts(2);
    expectEveryProductWhole();
}

TEST_P(ProductFailureTest, OverTheCountersConnectionAFailureBetweenTheCommitsIsCompletedUnderTheSameIds) {
    StatementLog log;
    log.failWhen = [&log](const QString& sql, int) {
        return sql == QStringLiteral("COMMIT") && log.count(QStringLiteral("COMMIT")) == 2;
    };
    log.attach(pointOfSale());
    EXPECT_THROW(runProducts(2, CounterRoute::OwnConnection), store::DbError);

    // The counter commits first: the second batch reached it alone.
    EXPECT_EQ(codesIn(pointOfSale()), (QStringList{code(5), code(6)}));
    EXPECT_EQ(codesIn(counter()), (QStringList{code(3), code(4), code(5), code(6)}));
    const qint64 p3 = idIn(counter(), code(3));
    const qint64 p4 = idIn(counter(), code(4));

    pointOfSale().setStatementHook({});
    runProducts(2, CounterRoute::OwnConnection);
    expectEveryProductWhole();
    EXPECT_EQ(idIn(pointOfSale(), code(3)), p3);
    EXPECT_EQ(idIn(pointOfSale(), code(4)), p4);
}

struct CounterFailure {
    const char* name;
    CounterRoute route;
    bool onPointOfSale;  // the statement that fails goes over the point of sale's connection
    const char* statement;
};

TEST_P(ProductFailureTest, AFailureWritingTheCounterLeavesTheProductInNeitherTarget) {
    const CounterFailure cases[] = {
        {"through the point of sale", CounterRoute::Automatic, true, "INSERT INTO mini.Produto"},
        {"over the counter's connection", CounterRoute::OwnConnection, false, "INSERT INTO Produto"},
    };
    for (const CounterFailure& c : cases) {
        SCOPED_TRACE(c.name);
        startFromTheEarlierExport();
        store::Connection& failing = c.onPointOfSale ? pointOfSale() : counter();
        StatementLog log;
        const QString statement = QString::fromLatin1(c.statement);
        log.failWhen = [statement](const QString& sql, int) { return sql.startsWith(statement); };
        log.attach(failing);
        EXPECT_THROW(runProducts(2, c.route), store::DbError);
        EXPECT_TRUE(codesIn(pointOfSale()).isEmpty());
        EXPECT_TRUE(codesIn(counter()).isEmpty());

        failing.setStatementHook({});
        runProducts(2, c.route);
        expectEveryProductWhole();
    }
}

TEST_P(ProductFailureTest, ThroughThePointOfSaleTheCountersOwnConnectionOnlyReads) {
    StatementLog counterLog;
    counterLog.attach(counter());
    StatementLog pointOfSaleLog;
    pointOfSaleLog.attach(pointOfSale());
    runProducts(2);
    for (const QString& sql : counterLog.statements())
        EXPECT_TRUE(sql.startsWith(QStringLiteral("SELECT"))) << sql.toStdString();
    EXPECT_GE(pointOfSaleLog.count(QStringLiteral("INSERT INTO mini.Produto")), 1);
    expectEveryProductWhole();
}

// Into empty targets the six go in code order, the order of their new IDs,
// in one transaction however small the batches.
class FirstExportTest : public SixProductsTest {
protected:
    // Every product under the ID its code gives: P1 10000 to P6 10005.
    void expectIdsInCodeOrder() {
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(idIn(pointOfSale(), code(i)), 9999 + i);
            EXPECT_EQ(idIn(counter(), code(i)), 9999 + i);
        }
    }
};

TEST_P(FirstExportTest, GoesInCodeOrderInOneTransaction) {
    for (CounterRoute route : {CounterRoute::Automatic, CounterRoute::OwnConnection}) {
        SCOPED_TRACE(nameOf(route));
        emptyTargets();
        StatementLog log;
        log.attach(pointOfSale());
        runProducts(2, route);
        EXPECT_EQ(log.count(QStringLiteral("COMMIT")), 1);
        EXPECT_GE(log.count(QStringLiteral("INSERT INTO Produto")), 3);  // a batch at a time
        expectEveryProductWhole();
        expectIdsInCodeOrder();
        pointOfSale().setStatementHook({});
    }
}

// A failure after some batches went leaves both targets empty, so the next
// run is a first export again and gives the same IDs.
TEST_P(FirstExportTest, AFailureMidRunLeavesBothTargetsEmptyAndTheNextRunWritesEverything) {
    for (CounterRoute route : {CounterRoute::Automatic, CounterRoute::OwnConnection}) {
        SCOPED_TRACE(nameOf(route));
        emptyTargets();
        StatementLog log;
        log.failWhen = [&log](const QString& sql, int) {
            return sql.startsWith(QStringLiteral("INSERT INTO Produto")) &&
                   log.count(QStringLiteral("INSERT INTO Produto")) >= 3;
        };
        log.attach(pointOfSale());
        EXPECT_THROW(runProducts(2, route), store::DbError);
        EXPECT_TRUE(codesIn(pointOfSale()).isEmpty());
        EXPECT_TRUE(codesIn(counter()).isEmpty());

        pointOfSale().setStatementHook({});
        runProducts(2, route);
        expectEveryProductWhole();
        expectIdsInCodeOrder();
    }
}

// Over the counter's own connection the counter commits first: a failed
// commit of the point of sale leaves the run in the counter alone, and the
// next run gives the point of sale the counter's IDs.
TEST_P(FirstExportTest, AFailedPointOfSaleCommitIsCompletedUnderTheCountersIds) {
    StatementLog log;
    log.failWhen = [](const QString& sql, int) { return sql == QStringLiteral("COMMIT"); };
    log.attach(pointOfSale());
    EXPECT_THROW(runProducts(2, CounterRoute::OwnConnection), store::DbError);
    EXPECT_TRUE(codesIn(pointOfSale()).isEmpty());
    EXPECT_EQ(codesIn(counter()).size(), 6);

    pointOfSale().setStatementHook({});
    runProducts(2, CounterRoute::OwnConnection);
    expectEveryProductWhole();
    expectIdsInCodeOrder();
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(ProductFailureTest);
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(FirstExportTest);

}  // namespace
}  // namespace zelvar::exporting::testing

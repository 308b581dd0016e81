// A products run whose point-of-sale connection is killed by the server at
// any statement: the run fails, both targets hold the same whole products,
// and the next tick's run writes what the killed one did not.
#include "products_fixture.h"
#include "store/bulk_load.h"
#include "support/connection_faults.h"

namespace zelvar::exporting::testing {
namespace {

class ProductsConnectionLossTest : public ProductsTest {
protected:
    void SetUp() override {
        ProductsTest::SetUp();
        if (!test::traits(GetParam()).hasServerConnections)
            GTEST_SKIP() << "a server connection";
    }

    // Every product of a target as text, without the engine's ID; the
    // counter's IDs must be the point of sale's.
    QStringList productsIn(store::Connection& target) {
        QStringList lines;
        for (const store::Record& row :
             rows(target, QStringLiteral("SELECT * FROM Produto ORDER BY CODIGO_INTERNO"))) {
            QStringList values;
            const QSqlRecord& record = row.qtRecord();
            for (int i = 0; i < record.count(); ++i) {
                if (record.fieldName(i).compare(QStringLiteral("ID"), Qt::CaseInsensitive) != 0)
                    values << (record.isNull(i) ? QStringLiteral("<null>") : record.value(i).toString());
            }
            lines << values.join(u'|');
        }
        return lines;
    }

    void expectTargetsAgree(const std::string& where) {
        for (const store::Record& row :
             rows(pointOfSale(), QStringLiteral("SELECT CODIGO_INTERNO, ID FROM Produto"))) {
            const QString code = row.text(QStringLiteral("CODIGO_INTERNO"));
            EXPECT_EQ(idIn(counter(), code), row.integer(QStringLiteral("ID")))
                << where << ": " << code.toStdString();
        }
        EXPECT_EQ(scalar(counter(), QStringLiteral("SELECT COUNT(*) FROM Produto")).toInt(),
                  scalar(pointOfSale(), QStringLiteral("SELECT COUNT(*) FROM Produto")).toInt())
            << where;
    }

    // What the cycle does at the next tick.
    void nextTick() {
        for (store::Connection* connection : {&db().confeccao, &db().paf, &db().paf2, &db().balcao})
            connection->closeIfLost();
    }

    void emptyTargets() {
        run(pointOfSale(), QStringLiteral("DELETE FROM Produto"));
        run(counter(), QStringLiteral("DELETE FROM Produto"));
    }

    static QString code(int i) { return QStringLiteral("K%1").arg(i); }
    static double basePrice(int i) { return 3.7 * i + 0.19; }
    static double newPrice(int i, int variant) { return 5.3 * i + 0.07 + variant; }

    // Both targets hold the eight products at their base prices; then the odd
    // ones change and K2 and K6, touched, leave both targets, so that the next
    // run both rewrites and inserts.
    void arrange(int variant) {
        for (int i = 1; i <= 8; ++i) {
            changeProduct(code(i), {{QStringLiteral("Sincronizacao"), at(7, 9 - i, 7 * i % 60)},
                                    {QStringLiteral("Preco_Tabela"), basePrice(i)}});
        }
        emptyTargets();
        restartProgram();
        runProducts(2);
        for (int i = 1; i <= 8; i += 2) {
            changeProduct(code(i), {{QStringLiteral("Preco_Tabela"), newPrice(i, variant)},
                                    {QStringLiteral("Sincronizacao"), at(8, 10 - i, 13 * i % 60)}});
        }
        for (store::Connection* target : {&pointOfSale(), &counter()})
            run(*target, QStringLiteral("DELETE FROM Produto WHERE CODIGO_INTERNO IN ('K2', 'K6')"));
        for (const int i : {2, 6})
            changeProduct(code(i), {{QStringLiteral("Sincronizacao"), at(8, 20 + i, 3 * i)}});
    }

    void expectEveryProductWritten(int variant) {
        for (int i = 1; i <= 8; ++i) {
            SCOPED_TRACE(code(i).toStdString());
            const double price = i % 2 ? newPrice(i, variant) : basePrice(i);
            EXPECT_DOUBLE_EQ(pointOfSaleProduct(code(i)).number(QStringLiteral("VALOR_VENDA")), price);
            EXPECT_DOUBLE_EQ(counterProduct(code(i)).number(QStringLiteral("VALOR_VENDA")), price);
        }
        EXPECT_EQ(productsIn(pointOfSale()).size(), 8);
    }
};

// Eight products, rewrites and new ones, two per batch; the point of sale's
// connection is killed before each of its statements in turn.
TEST_P(ProductsConnectionLossTest,
       AKillAtAnyStatementLeavesBothTargetsAgreeingAndTheNextTickCompletesTheRun) {
    for (int i = 1; i <= 8; ++i)
        addProduct(code(i));
    test::ConnectionKiller killer;
    arrange(0);
    test::StatementLog counting;
    counting.attach(pointOfSale(), test::StatementLog::Threads::Attaching);
    runProducts(2);
    pointOfSale().setStatementHook({});
    expectEveryProductWritten(0);
    const int statements = counting.size();
    ASSERT_GT(statements, 4);

    for (int n = 0; n < statements; ++n) {
        const std::string where = "killed before statement " + std::to_string(n);
        SCOPED_TRACE(where);
        arrange(n + 1);
        test::StatementLog killing;
        killer.killBeforeStatement(killing, pointOfSale(), n);
        EXPECT_THROW(runProducts(2), store::DbError);
        pointOfSale().setStatementHook({});
        nextTick();
        expectTargetsAgree(where);
        runProducts(2);
        expectTargetsAgree(where);
        expectEveryProductWritten(n + 1);
        if (HasFailure())
            return;
    }
}

// A first export large enough for bulk loads: the connection killed at the
// check whether the server takes files, and at the load itself. The rows must
// not go on in autocommit on a new session (seen: new products committed,
// rewrites rolled back, and the next runs found nothing to do).
TEST_P(ProductsConnectionLossTest,
       AKillAtTheBulkLoadCheckOrTheLoadFailsTheRunAndTheNextTickWritesEverything) {
    constexpr int kProducts = 1000;
    for (int i = 0; i < kProducts; ++i) {
        addProduct(QStringLiteral("B%1").arg(i, 4, 10, QChar(u'0')),
                   {{QStringLiteral("Preco_Tabela"), 10.0 + i / 7.0},
                    {QStringLiteral("Sincronizacao"), at(8, i % 50, i % 60)}});
    }
    QList<int> loads;
    {
        test::StatementLog log;
        pointOfSale().close();
        log.attach(pointOfSale());
        runProducts();
        pointOfSale().setStatementHook({});
        const QStringList statements = log.statements();
        for (int n = 0; n < statements.size(); ++n) {
            if (statements.at(n).startsWith(QStringLiteral("LOAD DATA")))
                loads << n;
        }
    }
    ASSERT_GE(loads.size(), 2) << "the run made no bulk load";

    test::ConnectionKiller killer;
    for (const int n : {loads.first(), loads.at(1)}) {
        const std::string where = "killed before statement " + std::to_string(n);
        SCOPED_TRACE(where);
        emptyTargets();
        restartProgram();
        pointOfSale().close();
        test::StatementLog killing;
        killer.killBeforeStatement(killing, pointOfSale(), n);
        EXPECT_THROW(runProducts(), store::DbError);
        pointOfSale().setStatementHook({});
        nextTick();
        expectTargetsAgree(where);
        runProducts();
        expectTargetsAgree(where);
        EXPECT_EQ(scalar(pointOfSale(), QStringLiteral("SELECT COUNT(*) FROM Produto")).toInt(), kProducts);
        EXPECT_DOUBLE_EQ(pointOfSaleProduct(QStringLiteral("B0699")).number(QStringLiteral("VALOR_VENDA")),
                         10.0 + 699 / 7.0);
        if (HasFailure())
            return;
    }
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(ProductsConnectionLossTest);

}  // namespace
}  // namespace zelvar::exporting::testing

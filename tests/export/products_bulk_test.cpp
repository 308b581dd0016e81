// A first export of many products goes to the server in bulk loads, and the
// rows it leaves are exactly those that row-by-row statements leave. Through
// the point of sale, the counter's rows load from the point of sale's file.
#include "products_fixture.h"
#include "store/bulk_load.h"

namespace zelvar::exporting::testing {
namespace {

// More products of one kind than one insert statement holds: the point of
// sale's and the counter's inserts both pass to the bulk loader.
constexpr int kProducts = 1000;

class ProductsBulkTest : public ProductsTest {
protected:
    void SetUp() override {
        ProductsTest::SetUp();
        if (!test::traits(GetParam()).hasBulkLoader)
            GTEST_SKIP() << "only the server has a bulk loader";
        for (int i = 0; i < kProducts; ++i)
            addProduct(QStringLiteral("PRODUTO-%1").arg(i, 4, 10, QChar(u'0')), variety(i));
        // A few of the other kind, written by statements in the same run.
        for (int i = 1; i <= 3; ++i)
            addProduct(QStringLiteral("AB%1").arg(i), {{QStringLiteral("Sincronizacao"), at(9, i)}});
    }

    void TearDown() override {
        if (test::traits(GetParam()).hasBulkLoader)
            allowClientFiles(true);
        ProductsTest::TearDown();
    }

    // Values that stress the file: quotes, backslashes, separators, accents,
    // long texts, nulls, promotions and every kind of tax situation.
    QVariantHash variety(int i) {
        static const QString descriptions[] = {
            QStringLiteral("Camisa \"polo\" d'Água"),
            QStringLiteral("C:\\pasta\\arquivo"),
            QStringLiteral("tab\taqui e linha\nnova"),
            QStringLiteral("Calça `jeans` `escura`"),
            QStringLiteral(
                "Saída de praia com Usuários acentuados e um texto longo que passa de trinta caracteres"),
            QStringLiteral("\\N"),
        };
        static const char* const situations[] = {"000", "060", "500", "0601", "040"};
        QVariantHash row{
            {QStringLiteral("Descricao"), descriptions[i % std::size(descriptions)]},
            {QStringLiteral("Promocao"), i % 4 == 0 ? QStringLiteral("T") : QStringLiteral("F")},
            {QStringLiteral("Preco_Tabela"), 10.0 + i / 7.0},
            {QStringLiteral("ST"), QString::fromLatin1(situations[i % std::size(situations)])},
            {QStringLiteral("AliquotaICMS"), i % 6},
            {QStringLiteral("Unidade"), i % 3 == 0 ? QStringLiteral("Peça") : QStringLiteral("XX")},
            {QStringLiteral("Sincronizacao"), at(8, i % 50, i % 60)}};
        if (i % 5 == 0)
            row.insert(QStringLiteral("CodigoBarras"), QStringLiteral("78912345678901234567"));
        if (i % 7 == 0)
            row.insert(QStringLiteral("CF"), QVariant());
        return row;
    }

    // The server's consent to load the client's files; the connections open
    // again so that they ask anew.
    void allowClientFiles(bool allowed) {
        run(pointOfSale(), QStringLiteral("SET GLOBAL local_infile = %1").arg(allowed ? 1 : 0));
        pointOfSale().close();
        counter().close();
    }

    // The first row that differs, or empty when the tables hold the same rows.
    static std::string firstDifference(const QStringList& actual, const QStringList& expected) {
        for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
            const QString a = actual.value(i, QStringLiteral("<none>"));
            const QString e = expected.value(i, QStringLiteral("<none>"));
            if (a != e)
                return QStringLiteral("row %1:\n  got      %2\n  expected %3").arg(i).arg(a, e).toStdString();
        }
        return {};
    }

    void emptyTargets() {
        run(pointOfSale(), QStringLiteral("DELETE FROM Produto"));
        run(counter(), QStringLiteral("DELETE FROM Produto"));
    }
};

TEST_P(ProductsBulkTest, BulkLoadsWriteExactlyTheRowsThatStatementsWrite) {
    for (CounterRoute route : {CounterRoute::Automatic, CounterRoute::OwnConnection}) {
        SCOPED_TRACE(route == CounterRoute::Automatic ? "through the point of sale"
                                                      : "over the counter's connection");
        emptyTargets();
        allowClientFiles(false);
        runProducts(0, route);
        const QStringList pointOfSaleRows = snapshot(pointOfSale(), QStringLiteral("Produto"));
        const QStringList counterRows = snapshot(counter(), QStringLiteral("Produto"));
        ASSERT_EQ(pointOfSaleRows.size(), kProducts + 3);
        ASSERT_EQ(counterRows.size(), kProducts + 3);

        emptyTargets();
        allowClientFiles(true);
        StatementLog pointOfSaleLog, counterLog;
        pointOfSaleLog.attach(pointOfSale());
        counterLog.attach(counter());
        runProducts(0, route);
        if (route == CounterRoute::OwnConnection) {
            EXPECT_EQ(pointOfSaleLog.count(QStringLiteral("LOAD DATA LOCAL INFILE")),
                      2);  // the probe and the load
            EXPECT_EQ(counterLog.count(QStringLiteral("LOAD DATA LOCAL INFILE")), 2);
        } else {
            // The probe, the load, and the counter's load of the same file;
            // the three products of the other kind went by statement, so the
            // counter copies theirs from the point of sale's rows.
            EXPECT_EQ(pointOfSaleLog.count(QStringLiteral("LOAD DATA LOCAL INFILE")), 3);
            EXPECT_EQ(pointOfSaleLog.count(QStringLiteral("INSERT INTO mini.Produto")), 1);
            EXPECT_EQ(counterLog.count(QStringLiteral("LOAD DATA LOCAL INFILE")), 0);
        }
        EXPECT_EQ(firstDifference(snapshot(pointOfSale(), QStringLiteral("Produto")), pointOfSaleRows), "");
        EXPECT_EQ(firstDifference(snapshot(counter(), QStringLiteral("Produto")), counterRows), "");
        pointOfSale().setStatementHook({});
        counter().setStatementHook({});
    }
}

TEST_P(ProductsBulkTest, AFailedLoadLeavesNeitherTargetTouchedAndTheNextRunWritesEverything) {
    const struct {
        const char* name;
        const char* table;
        int loadsSent;  // of rows, the failed one included
    } cases[] = {
        {"the point of sale's load", "INTO TABLE Produto ", 1},
        {"the counter's load of the same file", "INTO TABLE mini.Produto ", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emptyTargets();
        StatementLog log;
        const auto loadsRows = [](const QString& sql) {
            return sql.startsWith(QStringLiteral("LOAD DATA LOCAL INFILE '")) &&
                   sql.contains(QStringLiteral("(ID,"));
        };
        log.failWhen = [&c, loadsRows](const QString& sql, int) {
            return loadsRows(sql) && sql.contains(QString::fromLatin1(c.table));
        };
        log.attach(pointOfSale());
        EXPECT_THROW(runProducts(), store::DbError);
        const QStringList sent = log.statements();
        EXPECT_EQ(std::count_if(sent.cbegin(), sent.cend(), loadsRows), c.loadsSent);
        EXPECT_EQ(scalar(pointOfSale(), QStringLiteral("SELECT COUNT(*) FROM Produto")).toInt(), 0);
        EXPECT_EQ(scalar(counter(), QStringLiteral("SELECT COUNT(*) FROM Produto")).toInt(), 0);

        pointOfSale().setStatementHook({});
        runProducts();
        EXPECT_EQ(scalar(pointOfSale(), QStringLiteral("SELECT COUNT(*) FROM Produto")).toInt(),
                  kProducts + 3);
        EXPECT_EQ(scalar(counter(), QStringLiteral("SELECT COUNT(*) FROM Produto")).toInt(), kProducts + 3);
        EXPECT_EQ(idIn(counter(), QStringLiteral("PRODUTO-0999")),
                  idIn(pointOfSale(), QStringLiteral("PRODUTO-0999")));
    }
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(ProductsBulkTest);

}  // namespace
}  // namespace zelvar::exporting::testing

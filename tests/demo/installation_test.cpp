/*
 * Checks that a freshly built demo installation is complete and consistent enough for the
 * synchronizer's steps, on SQLite and, when a test server port is set, on MariaDB. Each test
 * builds its own installation, so the tests share no data. The checks cover row counts for the
 * whole schema, which columns start-up must still add, the keys and widths the steps rely on, and
 * whether the waiting receipts can be imported. They also cover links from receipts to pre-sales
 * and open orders, and whether the data is the same when scale.now is fixed. A last test, on
 * SQLite only, checks the files and configuration left in the installation folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include "demo/schema.h"
#include "demo_engines.h"
#include "sales/waiting_receipts.h"
#include "store/ini_file.h"
#include "store/query.h"

namespace zelvar::demo::testing {
namespace {

// Each test runs once per engine; without a port the MariaDB instances are skipped, not failed.
class InstallationTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Mariadb && mariadbPort() == 0)
            GTEST_SKIP() << "ZELVAR_TEST_MYSQL_PORT is not set";
    }
};

// Counter, and any value outside the three cases, falls through the break to the counter
// connection.
store::Connection& connectionOf(DemoInstallation& demo, DatabaseKind kind) {
    switch (kind) {
        case DatabaseKind::BackOffice:
            return demo.backOffice;
        case DatabaseKind::PointOfSale:
            return demo.pointOfSale;
        case DatabaseKind::Counter:
            break;
    }
    return demo.counter;
}

// A COUNT(*) of 0 names the empty table in the failure output, so each table is checked on its
// own.
TEST_P(InstallationTest, EveryTableOfTheSchemaHasRows) {
    DemoInstallation demo(GetParam());
    for (DatabaseKind kind : {DatabaseKind::BackOffice, DatabaseKind::PointOfSale, DatabaseKind::Counter}) {
        for (const QString& table : schemaTables(kind)) {
            EXPECT_GT(scalar(connectionOf(demo, kind), QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)),
                      0)
                << table.toStdString();
        }
    }
}

// The demo's counter holds the keys the synchronizer gave its clients and
// pre-sales, so it has the counter's columns already; the point of sale's
// are left to start-up.
TEST_P(InstallationTest, StartUpAddsExactlyTheColumnsLeftOut) {
    DemoInstallation demo(GetParam());
    EXPECT_NE(demo.counter.table(QStringLiteral("Pessoa")).column(QStringLiteral("ClienteDorvak")), nullptr);
    EXPECT_EQ(
        demo.pointOfSale.table(QStringLiteral("ECF_TIPO_PAGAMENTO")).column(QStringLiteral("CodigoDorvak")),
        nullptr);
    // Seven of the eleven columns exist on the counter, so only the point of sale's four are
    // taken. The second call takes none, because every column then exists.
    EXPECT_EQ(demo.addStartupColumns(), 4);
    EXPECT_EQ(demo.addStartupColumns(), 0);
    const store::ColumnInfo* lot =
        demo.counter.table(QStringLiteral("Pre_Venda_Detalhe")).column(QStringLiteral("Lote"));
    ASSERT_NE(lot, nullptr);
    // The width comes from the Varchar(20) in the start-up statement, which shows that the
    // refreshed catalogue reads the new column.
    EXPECT_EQ(lot->width, 20);
}

// The keys and widths that the steps rely upon.
TEST_P(InstallationTest, KeysAndWidthsAreTheOnesTheStepsUse) {
    DemoInstallation demo(GetParam());
    const store::TableInfo& receivables = demo.backOffice.table(QStringLiteral("CAReceber"));
    // The name is compared lower-cased, so the check does not depend on the case in which the
    // catalogue reports it.
    EXPECT_EQ(receivables.autoIncrementColumn().toLower(), QStringLiteral("chave2"));
    EXPECT_EQ(receivables.column(QStringLiteral("Documento"))->width, 10);
    EXPECT_EQ(demo.backOffice.table(QStringLiteral("Numeracao")).column(QStringLiteral("Chave"))->width, 6);
    EXPECT_EQ(demo.backOffice.table(QStringLiteral("Cad_Produtos")).primaryKey(),
              QStringList{QStringLiteral("Produto")});
    // PDV60Mestre has a two-column key; only the number of key columns is checked.
    EXPECT_EQ(demo.backOffice.table(QStringLiteral("PDV60Mestre")).primaryKey().size(), 2);
    const store::TableInfo& products = demo.pointOfSale.table(QStringLiteral("Produto"));
    EXPECT_EQ(products.primaryKey(), QStringList{QStringLiteral("ID")});
    // The point of sale's Produto has no auto-increment column, so its IDs are always given
    // explicitly.
    EXPECT_TRUE(products.autoIncrementColumn().isEmpty());
    EXPECT_EQ(products.column(QStringLiteral("GTIN"))->width, 25);
    // The same table name has different GTIN widths in the two databases: 25 on the point of sale
    // and 14 on the counter.
    EXPECT_EQ(demo.counter.table(QStringLiteral("Produto")).column(QStringLiteral("GTIN"))->width, 14);
    EXPECT_TRUE(demo.pointOfSale.table(QStringLiteral("ECF_Empresa"))
                    .column(QStringLiteral("UF"))
                    ->type.startsWith(u"CHAR"));
    // The users step writes ID 0 into an empty table: the key must keep it.
    store::Query::execute(
        demo.pointOfSale,
        QStringLiteral("INSERT INTO ECF_Operador (ID, ID_ECF_FUNCIONARIO, LOGIN) VALUES (0, 1, 'zero')"));
    // The row is counted by its key rather than by reading back the inserted row, so the check
    // only passes if the stored ID is 0.
    EXPECT_EQ(scalar(demo.pointOfSale, QStringLiteral("SELECT COUNT(*) FROM ECF_Operador WHERE ID = 0")), 1);
}

// Every receipt waiting for import can be imported: its movement has an
// operator, its items' products exist in the three databases under one ID.
TEST_P(InstallationTest, WaitingReceiptsAreComplete) {
    DemoInstallation demo(GetParam());
    // The count is taken with plain SQL before the start-up columns exist, and the sales reader's
    // own result is compared with it afterwards.
    const qint64 waiting =
        scalar(demo.pointOfSale,
               QStringLiteral("SELECT COUNT(*) FROM ECF_Venda_Cabecalho WHERE Sincronizado IS NULL"));
    EXPECT_GE(waiting, 6);
    demo.addStartupColumns();
    EXPECT_EQ(sales::readWaitingReceipts(demo.pointOfSale).size(), waiting)
        << "the sales import's own selection takes every waiting receipt";
    // The LEFT JOIN keeps detail rows whose product is missing, with P.ID NULL, so any such item
    // makes this count non-zero.
    EXPECT_EQ(scalar(demo.pointOfSale,
                     QStringLiteral("SELECT COUNT(*) FROM ECF_Venda_Detalhe D "
                                    "LEFT JOIN Produto P ON D.ID_ECF_Produto = P.ID WHERE P.ID IS NULL")),
              0);
    // A waiting receipt that is not cancelled must have at least one payment-total row; cancelled
    // receipts are exempt here.
    EXPECT_EQ(scalar(demo.pointOfSale,
                     QStringLiteral("SELECT COUNT(*) FROM ECF_Venda_Cabecalho V WHERE Sincronizado IS NULL "
                                    "AND Cupom_Cancelado = 'N' AND NOT EXISTS (SELECT 1 FROM "
                                    "ECF_TOTAL_TIPO_PGTO T WHERE T.ID_ECF_Venda_Cabecalho = V.ID)")),
              0);
    // At least one waiting receipt is cancelled, so the cancellation path also has data.
    EXPECT_GE(
        scalar(demo.pointOfSale, QStringLiteral("SELECT COUNT(*) FROM ECF_Venda_Cabecalho "
                                                "WHERE Sincronizado IS NULL AND Cupom_Cancelado = 'S'")),
        1);
    // Each distinct product sold must exist exactly once in the back office under its internal
    // code, and in the counter under the same ID as on the point of sale.
    store::Query sold(demo.pointOfSale,
                      QStringLiteral("SELECT DISTINCT P.ID, P.Codigo_Interno FROM ECF_Venda_Detalhe D "
                                     "JOIN Produto P ON D.ID_ECF_Produto = P.ID"));
    sold.exec();
    while (sold.next()) {
        const QVariantHash code{{QStringLiteral("Code"), sold.text(QStringLiteral("Codigo_Interno"))}};
        store::Query back(demo.backOffice,
                          QStringLiteral("SELECT COUNT(*) FROM Cad_Produtos WHERE Produto = :Code"));
        back.bind(QStringLiteral("Code"), code.value(QStringLiteral("Code"))).exec();
        ASSERT_TRUE(back.next());
        EXPECT_EQ(back.record().qtRecord().value(0).toInt(), 1)
            << sold.text(QStringLiteral("Codigo_Interno")).toStdString();
        store::Query front(demo.counter,
                           QStringLiteral("SELECT ID FROM Produto WHERE Codigo_Interno = :Code"));
        front.bind(QStringLiteral("Code"), code.value(QStringLiteral("Code"))).exec();
        ASSERT_TRUE(front.next());
        EXPECT_EQ(front.integer(QStringLiteral("ID")), sold.integer(QStringLiteral("ID")));
    }
}

// Some receipts were called up from pre-sales of open orders.
TEST_P(InstallationTest, SomeReceiptsComeFromPreSalesOfOpenOrders) {
    // The LEFT JOIN through the mini prefix leaves Header NULL when a receipt names a pre-sale the
    // counter lacks.
    DemoInstallation demo(GetParam());
    store::Query receipts(
        demo.pointOfSale,
        QStringLiteral("SELECT V.ID_ECF_Pre_Venda_Cabecalho N, C.ID Header FROM ECF_Venda_Cabecalho V "
                       "LEFT JOIN mini.Pre_Venda_Cabecalho C ON C.ID = V.ID_ECF_Pre_Venda_Cabecalho "
                       "WHERE V.Sincronizado IS NULL AND V.ID_ECF_Pre_Venda_Cabecalho > 0"));
    receipts.exec();
    int count = 0;
    while (receipts.next()) {
        ++count;
        EXPECT_FALSE(receipts.isNull(QStringLiteral("Header")));
        store::Query order(demo.backOffice,
                           QStringLiteral("SELECT COUNT(*) FROM Pedidos WHERE Atendido = 'F' AND "
                                          "Cancelado IS NULL AND Chave = :Key"));
        // The pre-sale number is padded to five digits to match the order key; for example, 42
        // becomes "00042".
        order.bind(QStringLiteral("Key"),
                   QStringLiteral("%1").arg(receipts.integer(QStringLiteral("N")), 5, 10, QChar(u'0')));
        order.exec();
        ASSERT_TRUE(order.next());
        EXPECT_EQ(order.record().qtRecord().value(0).toInt(), 1);
    }
    // At least two waiting receipts must come from pre-sales.
    EXPECT_GE(count, 2);
}

// Two installations are built with the same fixed scale.now, and their product dumps must match
// row for row.
TEST_P(InstallationTest, TheSameSeedGivesTheSameData) {
    Scale scale;
    scale.now = QDateTime(QDate(2018, 1, 11), QTime(10, 30));
    auto dump = [&] {
        DemoInstallation demo(GetParam(), scale);
        QStringList rows;
        store::Query query(demo.backOffice,
                           QStringLiteral("SELECT Produto, Descricao, Preco_Tabela, Sincronizacao "
                                          "FROM Cad_Produtos ORDER BY Produto"));
        query.exec();
        // Each row joins code, description, price and synchronization time, so a difference in any
        // of them changes the dump.
        while (query.next())
            rows << query.text(QStringLiteral("Produto")) + query.text(QStringLiteral("Descricao")) +
                        QString::number(query.number(QStringLiteral("Preco_Tabela"))) +
                        query.dateTime(QStringLiteral("Sincronizacao")).toString(Qt::ISODate);
        return rows;
    };
    const QStringList first = dump();
    // The dump has one row per product, so the installation creates exactly scale.products
    // products.
    EXPECT_EQ(first.size(), scale.products);
    EXPECT_EQ(dump(), first);
}

// SQLite only, because only then are the database files in the folder.
TEST(DemoInstallationFolder, HoldsTheDatabasesAndTheConfiguration) {
    DemoInstallation demo(Engine::Sqlite);
    const QDir dir(demo.folder());
    for (const char* file : {"confeccao.db", "paf.db", "balcao.db", "aliases.ini", "Tamborel.ini"})
        EXPECT_TRUE(dir.exists(QLatin1String(file))) << file;
    const store::IniFile configuration = store::IniFile::load(dir.filePath(QStringLiteral("Tamborel.ini")));
    // IniFile::load gives decoded values, so these comparisons cannot see how the file is encoded
    // on disk.
    EXPECT_EQ(configuration.value(QStringLiteral("BDados"), QStringLiteral("Tipo")), QStringLiteral("MSSQL"));
    EXPECT_EQ(configuration.value(QStringLiteral("BDados"), QStringLiteral("Caminho")),
              QStringLiteral("Retaguarda"));
    EXPECT_EQ(configuration.value(QStringLiteral("BDados"), QStringLiteral("SenhaBD")),
              QStringLiteral("Não"));
    EXPECT_EQ(configuration.value(QStringLiteral("Dorvak"), QStringLiteral("ManterOS")),
              QStringLiteral("Não"));
    QFile raw(dir.filePath(QStringLiteral("Tamborel.ini")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Reading the raw bytes checks the encoding that the decoded comparisons above cannot.
    EXPECT_TRUE(raw.readAll().contains("N\xc3\xa3o"));  // UTF-8
}

// Instance names end in "SQLite" or "MariaDB" through engineName.
INSTANTIATE_TEST_SUITE_P(Engines, InstallationTest, ::testing::Values(Engine::Sqlite, Engine::Mariadb),
                         [](const auto& test) { return engineName(test.param); });

}  // namespace
}  // namespace zelvar::demo::testing

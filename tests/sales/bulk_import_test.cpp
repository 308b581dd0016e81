// The back-office rows of a batch go to the server as bulk loads where the
// engine has a bulk loader, as multi-row inserts elsewhere and when loads are
// off: the rows are the same either way, and a load the back office refuses
// leaves its batch absent and each receipt imported once by the retry.
#include "sales/stock_movements.h"
#include "sales_fixture.h"
#include "store/error.h"
#include "support/statement_log.h"

namespace zelvar::sales::testing {
namespace {

QString t(const char* text) {
    return QString::fromUtf8(text);
}

// Texts that the load's file has to carry: its separators and escape, quotes,
// accents and a character outside the basic plane.
const char* const description = "Saia\t\"longa\"\\N d'água\nverão \\ 😀 fim";
const char* const clientName = "Zé\tdo \\ Ó\n'Loja' \"A\"";

class BulkImport : public SalesTest {
protected:
    // Four receipts in one batch: a client known by name only, a pre-sale
    // with a lot of awkward text and one without a lot (null), instalments
    // with and without a due date and a number, prices of many digits and
    // change.
    void arrange() {
        rows(db().paf, t("UPDATE Produto SET DESCRICAO = :D WHERE ID = 102"), {{t("D"), t(description)}});
        insert(db().paf, t("Cliente"),
               {{t("ID"), 3}, {t("ID_SITUACAO_CLIENTE"), 1}, {t("NOME"), t(clientName)}});
        addOrder(t("00043"), t("PV-43"), t("05"), {{430, t("09"), 3.25, 1.125}});
        addPreSale(43, QVariant(), {{102, t("L\\7\t\"b\"")}, {101, QVariant()}});
        addReceipt(ReceiptSpec{.coo = 1000,
                               .client = 3,
                               .change = 7.35,
                               .items = {ItemSpec{102, 1.5, 12.3456789012345}, ItemSpec{103, 2, 0.1}},
                               .payments = {{1, 26}}});
        addReceipt(ReceiptSpec{.coo = 1001,
                               .preSale = 43,
                               .finalValue = 41.37,
                               .items = {ItemSpec{102, 3, 13.79}, ItemSpec{101, 0, 7.77}},
                               .payments = {{3, 41.37}}});
        addReceipt(
            ReceiptSpec{.coo = 1002,
                        .client = 2,
                        .items = {ItemSpec{101, 1, 33.3}, ItemSpec{103, 1, 33.4}},
                        .payments = {{4, 66.7}},
                        .instalments = {{QDate(2026, 5, 4), 2, 33.35}, {QVariant(), QVariant(), 33.35}}});
        addReceipt(ReceiptSpec{.coo = 1003, .cancelled = true, .payments = {{3, 50}}});
    }

    // Every row the step writes, and the import records.
    QStringList written() { return snapshot({{&db().confeccao, "CupomImportadoDorvak"}}); }

    bool loadsOnThisEngine() const { return test::traits(engine()).hasBulkLoader; }
};

// The loads of rows into table the log saw (not the check that loads work,
// which names no columns).
int loadsInto(const test::StatementLog& log, const QString& table) {
    int loads = 0;
    for (const QString& sql : log.statements()) {
        if (sql.startsWith(t("LOAD DATA")) && sql.contains(t(" INTO TABLE ") + table + u' ') &&
            sql.contains(u'('))
            ++loads;
    }
    return loads;
}

TEST_P(BulkImport, ABulkLoadedBatchWritesTheRowsOfAMultiRowOne) {
    arrange();
    test::StatementLog loaded;
    loaded.attach(db().confeccao);
    runStep();
    db().confeccao.setStatementHook({});
    const QStringList viaLoads = written();
    for (const char* table : {"Estoque", "Faturamento", "CAReceber", "CupomImportadoDorvak"})
        EXPECT_EQ(loadsInto(loaded, t(table)), loadsOnThisEngine() ? 1 : 0) << table;

    reset();
    arrange();
    const store::ConnectionUse open(db().confeccao);  // what it knows of loads lasts while it is open
    db().confeccao.setBulkLoads(false);
    test::StatementLog inserted;
    inserted.attach(db().confeccao);
    runStep();
    db().confeccao.setStatementHook({});
    EXPECT_EQ(inserted.count(t("LOAD DATA")), 0);
    EXPECT_GE(inserted.count(t("INSERT INTO Estoque")), 1) << "as many rows a statement as the engine takes";
    EXPECT_EQ(written(), viaLoads);

    const QList<store::Record> stock = movements(1000);
    ASSERT_EQ(stock.size(), 2);
    const QString kept = test::backOfficeText(engine(), movementDescription(t(description)));
    EXPECT_TRUE(kept.startsWith(stock.at(0).text(t("Descricao"))) &&
                stock.at(0).text(t("Descricao")).size() > 10)
        << stock.at(0).text(t("Descricao")).toStdString();
    EXPECT_EQ(stock.at(0).text(t("Historico")), t(clientName));
    EXPECT_TRUE(movements(1001).value(0).isNull(t("Lote"))) << "P1: its pre-sale line has no lot";
    EXPECT_EQ(movements(1001).value(1).text(t("Lote")), t("L\\7\t\"b\""));
    EXPECT_EQ(receivables(1002).size(), 2);
}

struct RefusedTable {
    const char* table;
    const char* condition;  // picks the rows of receipt 1001
};

// Receipt 1001's rows of one table are refused after the batch wrote others:
// the batch's transaction is rolled back whole, then each receipt is tried
// in a transaction of its own, and only 1001 stays behind, until the back
// office takes it.
TEST_P(BulkImport, ARefusedLoadLeavesItsBatchAbsentAndTheRetryImportsEachReceiptOnce) {
    if (!test::backOfficeHasTriggers(engine()))
        GTEST_SKIP() << "a back office without triggers refuses no one receipt";
    const RefusedTable cases[] = {
        {"Faturamento", "NEW.Pedido = '1001'"},
        {"CAReceber", "NEW.Documento LIKE '1001%'"},
        {"Estoque", "NEW.Documento = '1001'"},
    };
    for (const RefusedTable& c : cases) {
        SCOPED_TRACE(c.table);
        reset();
        arrange();
        for (const QString& statement :
             test::refusingTrigger(db().confeccao, t("Recusa1001"), t("INSERT ON ") + t(c.table),
                                   t(c.condition), t("cupom recusado")))
            rows(db().confeccao, statement);
        test::StatementLog log;
        log.attach(db().confeccao);
        QString failure;
        try {
            runStep();
        } catch (const store::DbError& e) {
            failure = e.message();
        }
        db().confeccao.setStatementHook({});
        EXPECT_TRUE(failure.contains(t("1001")) && failure.contains(t("cupom recusado")))
            << failure.toStdString();
        if (loadsOnThisEngine()) {
            EXPECT_GE(loadsInto(log, t(c.table)), 2) << "the batch's load and receipt 1001's own";
        }
        for (int coo : {1000, 1002, 1003}) {
            EXPECT_FALSE(receiptRows(coo).isEmpty()) << coo;
            EXPECT_EQ(receiptMark(coo).toString(), t("T")) << coo;
        }
        EXPECT_EQ(movements(1000).size(), 2);
        EXPECT_EQ(invoicing(1002).size(), 1);
        EXPECT_EQ(receivables(1002).size(), 2);
        EXPECT_TRUE(receiptRows(1001).isEmpty());
        EXPECT_TRUE(movements(1001).isEmpty());
        EXPECT_TRUE(invoicing(1001).isEmpty());
        EXPECT_TRUE(receivables(1001).isEmpty());
        EXPECT_TRUE(receiptMark(1001).isNull());
        EXPECT_EQ(rows(db().confeccao, t("SELECT * FROM Pedidos WHERE Chave = '00043'")).size(), 1)
            << "the order stays with its receipt";
        EXPECT_EQ(rows(db().confeccao, t("SELECT * FROM CupomImportadoDorvak")).size(), 3);
        EXPECT_EQ(numeracao(), t("000044"));

        rows(db().confeccao, t("DROP TRIGGER Recusa1001"));
        runStep();
        EXPECT_EQ(movements(1001).size(), 2);
        EXPECT_EQ(movements(1001).value(0).text(t("Chave1")), t("000045"));
        EXPECT_EQ(invoicing(1001).size(), 1);
        EXPECT_EQ(receivables(1001).size(), 1);
        EXPECT_EQ(receiptMark(1001).toString(), t("T"));
        EXPECT_EQ(movements(1000).size(), 2) << "imported once";
        EXPECT_EQ(rows(db().confeccao, t("SELECT * FROM CupomImportadoDorvak")).size(), 4);
        EXPECT_TRUE(rows(db().confeccao, t("SELECT * FROM Pedidos WHERE Chave = '00043'")).isEmpty());
        if (HasFailure())
            return;
    }
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(BulkImport);

}  // namespace
}  // namespace zelvar::sales::testing

/*
 * Tests how the sales step imports point-of-sale receipts into the back office when a statement
 * fails, a receipt is refused, a date is bad, a connection drops or a second synchronizer runs at
 * once. The ImportSafety fixture builds on SalesTest, which adds receipts, runs the step and reads
 * back invoicing, receivables, stock movements, the point-of-sale mark and the key counter. Faults
 * come from a StatementLog hook attached to one connection or from a trigger that refuses product
 * PX. Every test checks that each receipt ends up either wholly imported and marked or untouched,
 * and that the key counter advances only for receipts actually imported.
 */
#include "sales/sales_step.h"
#include "sales_fixture.h"
#include "store/error.h"
#include "support/statement_log.h"

namespace zelvar::sales::testing {
namespace {

// Builds a QString from UTF-8 literals such as "Saída".
QString t(const char* text) {
    return QString::fromUtf8(text);
}

// Every import is recognised by a record of its own; a receipt that cannot be
// imported holds back no other; two synchronizers never import a receipt twice.
class ImportSafety : public SalesTest {
protected:
    // The step's error message; empty when the step succeeded.
    QString failureOfStep() {
        // Only store::DbError is caught; any other exception still fails the test.
        try {
            runStep();
        } catch (const store::DbError& e) {
            return e.message();
        }
        return {};
    }

    // Makes the back office refuse every stock movement of product PX, as a
    // receipt the back office cannot take.
    void refuseProductPX() {
        // refusingTrigger yields the statements that set up trigger RecusaPX on Estoque inserts
        // with that message; each is run in turn, and the trigger is later dropped by that name.
        for (const QString& statement :
             test::refusingTrigger(db().confeccao, t("RecusaPX"), t("INSERT ON Estoque"),
                                   t("NEW.Produto = 'PX'"), t("produto PX recusado")))
            rows(db().confeccao, statement);
    }

    // Writes any value, including null or text that is not a date, directly into the receipt's
    // DATA_VENDA.
    void setSaleDate(int header, const QVariant& value) {
        rows(db().paf, t("UPDATE ECF_Venda_Cabecalho SET DATA_VENDA = :D WHERE ID = :ID"),
             {{t("D"), value}, {t("ID"), header}});
    }

    // Row count of a back-office table, taken by fetching every row.
    int count(const QString& table) {
        return static_cast<int>(rows(db().confeccao, t("SELECT * FROM ") + table).size());
    }
};

TEST_P(ImportSafety, AMovementTheBackOfficeMadeItselfDoesNotHideAReceipt) {
    // A hand-made stock movement with the same document 1000, type and blank serial as the receipt
    // added next; it must not pass for that receipt already imported.
    insert(db().confeccao, t("Estoque"),
           {{t("Chave1"), t("000007")},
            {t("Produto"), t("P1")},
            {t("Quantidade"), -1.0},
            {t("Tipo"), t("Saída")},
            {t("Documento"), t("1000")},
            {t("SERIALECF"), t("")},
            {t("Data"), QDateTime(QDate(2026, 3, 10), QTime(0, 0))},
            {t("Placa"), t("")}});
    // Serial and time are blank so that the receipt matches the hand-made movement as closely as
    // possible.
    const int id = addReceipt(ReceiptSpec{.serial = t(""), .time = t(""), .payments = {{3, 50}}});
    runStep();
    EXPECT_EQ(invoicing(1000).size(), 1);
    EXPECT_EQ(receivables(1000).size(), 1);
    // Two movements: the hand-made one and the receipt's own.
    EXPECT_EQ(movements(1000).size(), 2);
    EXPECT_EQ(mark(id).toString(), t("T"));
    const QList<store::Record> record = rows(db().confeccao, t("SELECT * FROM CupomImportadoDorvak"));
    ASSERT_EQ(record.size(), 1);
    EXPECT_EQ(record.at(0).integer(t("ID_ECF_Venda_Cabecalho")), id);
    EXPECT_EQ(record.at(0).text(t("SerialECF")), t(""));
    EXPECT_EQ(record.at(0).integer(t("COO")), 1000);
    // The receipt takes key 000042, the first after the counter's starting value of 000041.
    EXPECT_EQ(record.at(0).text(t("Chave")), t("000042"));
    EXPECT_EQ(record.at(0).dateTime(t("Importacao")), QDateTime(QDate(2026, 3, 12), QTime(9, 0)));
}

TEST_P(ImportSafety, AReceiptCommittedButNotMarkedIsOnlyMarkedNextRun) {
    const int id = addReceipt(ReceiptSpec{.payments = {{3, 50}}});
    test::StatementLog fault;
    // Fails only the statement that sets the mark at the point of sale, which comes after the
    // back-office rows have been committed.
    fault.failWhen = [](const QString& sql, int) { return sql.contains(t("SET Sincronizado")); };
    fault.failure = test::StatementLog::dropConnection();
    fault.attach(db().paf2);
    EXPECT_THROW(runStep(), store::DbError);
    db().paf2.setStatementHook({});
    EXPECT_TRUE(mark(id).isNull());
    EXPECT_EQ(invoicing(1000).size(), 1) << "committed before the mark failed";
    // The second run only sets the mark: there is still one row of each kind and no new key, so
    // the counter stays at 000042.
    runStep();
    EXPECT_EQ(mark(id).toString(), t("T"));
    EXPECT_EQ(invoicing(1000).size(), 1);
    EXPECT_EQ(movements(1000).size(), 1);
    EXPECT_EQ(receivables(1000).size(), 1);
    EXPECT_EQ(numeracao(), t("000042"));
}

TEST_P(ImportSafety, OneReceiptThatAlwaysFailsHoldsBackNoOther) {
    if (!test::backOfficeHasTriggers(engine()))
        GTEST_SKIP() << "a back office without triggers refuses no one receipt";
    // Receipt 900 is imported first and then cancelled at the point of sale, so the failing runs
    // also have a cancellation to carry over.
    const int earlier = addReceipt(ReceiptSpec{.coo = 900, .payments = {{3, 50}}});
    runStep();
    rows(db().paf, t("UPDATE ECF_Venda_Cabecalho SET CUPOM_CANCELADO = 'S' WHERE ID = :ID"),
         {{t("ID"), earlier}});
    refuseProductPX();
    // Receipt 1001 is the one the trigger refuses, as its expected failure message shows.
    const int a = addReceipt(ReceiptSpec{.coo = 1000});
    const int bad = addReceipt(ReceiptSpec{.coo = 1001,
                                           .serial = t("BE0002"),
                                           .items = {ItemSpec{102, 1, 50}, ItemSpec{104, 1, 30}},
                                           .payments = {{1, 80}}});
    const int c = addReceipt(ReceiptSpec{.coo = 1002, .payments = {{3, 50}}});
    // Two runs show the refused receipt is tried again each time, fails the same way and takes no
    // key; 900, 1000 and 1002 took keys 42 to 44, so the counter stays at 000044.
    for (int run = 1; run <= 2; ++run) {
        const QString failure = failureOfStep();
        EXPECT_TRUE(failure.contains(t("1001")) && failure.contains(t("BE0002")) &&
                    failure.contains(t("produto PX recusado")))
            << "run " << run << ": " << failure.toStdString();
        EXPECT_FALSE(failure.contains(t("1000")) || failure.contains(t("1002"))) << failure.toStdString();
        EXPECT_EQ(movements(1000).size(), 1) << "run " << run;
        EXPECT_EQ(movements(1002).size(), 1) << "run " << run;
        EXPECT_EQ(receivables(1002).size(), 1) << "run " << run;
        EXPECT_TRUE(movements(1001).isEmpty()) << "run " << run;
        EXPECT_TRUE(invoicing(1001).isEmpty()) << "run " << run;
        EXPECT_EQ(mark(a).toString(), t("T"));
        EXPECT_EQ(mark(c).toString(), t("T"));
        EXPECT_TRUE(mark(bad).isNull());
        EXPECT_EQ(numeracao(), t("000044"));
    }
    EXPECT_EQ(invoicing(900).value(0).text(t("Cancelado")), t("T"))
        << "the cancellations are carried over before the failure is reported";
    EXPECT_EQ(receivables(900).value(0).text(t("Cancelado")), t("T"));
    rows(db().confeccao, t("DROP TRIGGER RecusaPX"));
    runStep();
    ASSERT_EQ(movements(1001).size(), 2);
    // With the trigger gone, 1001 takes the next key, 000045.
    EXPECT_EQ(movements(1001).at(0).text(t("Chave1")), t("000045"));
    EXPECT_EQ(mark(bad).toString(), t("T"));
    // Five movements: one each for 900, 1000 and 1002, and two for 1001's two items.
    EXPECT_EQ(count(t("Estoque")), 5);
}

// A back office lost for good mid-batch is no receipt's fault: the step ends
// at once with the connection's error, and no receipt is tried on its own.
TEST_P(ImportSafety, ALostConnectionEndsTheStepAtOnce) {
    const int a = addReceipt(ReceiptSpec{.coo = 1000});
    const int b = addReceipt(ReceiptSpec{.coo = 1001, .payments = {{3, 50}}});
    bool lost = false;
    int statementsAfterLoss = 0;
    test::StatementLog fault;
    // lost latches: once the first Estoque insert is seen, either plain or as a LOAD DATA with a
    // column list, every later statement on this connection fails too and is counted.
    fault.failWhen = [&](const QString& sql, int) {
        lost =
            lost || sql.startsWith(t("INSERT INTO Estoque")) ||
            (sql.startsWith(t("LOAD DATA")) && sql.contains(t(" INTO TABLE Estoque ")) && sql.contains(u'('));
        if (lost)
            ++statementsAfterLoss;
        return lost;
    };
    fault.failure = test::StatementLog::dropConnection();
    fault.attach(db().confeccao);
    try {
        runStep();
        ADD_FAILURE() << "the step went on without its back office";
    } catch (const store::DbError& e) {
        // A connection error is expected, not one tied to a particular receipt.
        EXPECT_EQ(e.kind(), store::ErrorKind::Connection) << e.message().toStdString();
    }
    db().confeccao.setStatementHook({});
    EXPECT_LE(statementsAfterLoss, 2) << "the failed statement and the check that the connection answers";
    EXPECT_TRUE(movements(1000).isEmpty());
    EXPECT_TRUE(invoicing(1001).isEmpty());
    EXPECT_TRUE(mark(a).isNull());
    EXPECT_TRUE(mark(b).isNull());
    // No key is taken, so the counter stays at 000041.
    EXPECT_EQ(numeracao(), t("000041"));
}

// One bad DATA_VENDA value to try.
struct BadDate {
    const char* name;
    QVariant value;
    bool anyText;  // only an engine that keeps any text in a date column holds it
};

TEST_P(ImportSafety, AReceiptWithoutAValidSaleDateIsRefusedAndTheOthersImported) {
    const BadDate cases[] = {
        {"null", QVariant(), false},
        {"zero date", t("0000-00-00 00:00:00"), false},
        {"not a date", t("ontem"), true},
        {"30 February", t("2026-02-30 00:00:00"), true},
    };
    for (const BadDate& c : cases) {
        // Text that is not a date is tried only on engines that can store it in a date column.
        if (c.anyText && !test::traits(engine()).keepsAnyTextInDateColumns)
            continue;
        // Each case starts again from the fixture's state.
        reset();
        const int good = addReceipt(ReceiptSpec{.coo = 1000});
        const int bad = addReceipt(ReceiptSpec{.coo = 1001, .payments = {{3, 50}}});
        setSaleDate(bad, c.value);
        const QString failure = failureOfStep();
        EXPECT_TRUE(failure.contains(t("1001")) && failure.contains(t("data de venda")))
            << c.name << ": " << failure.toStdString();
        EXPECT_EQ(mark(good).toString(), t("T")) << c.name;
        EXPECT_EQ(movements(1000).size(), 1) << c.name;
        EXPECT_TRUE(mark(bad).isNull()) << c.name;
        EXPECT_TRUE(movements(1001).isEmpty()) << c.name;
        EXPECT_TRUE(invoicing(1001).isEmpty()) << c.name;
        // No movement may have been written without a date.
        EXPECT_TRUE(rows(db().confeccao, t("SELECT * FROM Estoque WHERE Data IS NULL")).isEmpty()) << c.name;
        // With a valid date, the refused receipt imports on the next run and its movement carries
        // that date.
        setSaleDate(bad, QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
        runStep();
        EXPECT_EQ(mark(bad).toString(), t("T")) << c.name;
        EXPECT_EQ(movements(1001).value(0).dateTime(t("Data")), QDateTime(QDate(2026, 3, 11), QTime(0, 0)))
            << c.name;
    }
}

// A second synchronizer on the same databases imports everything between the
// first one's look at what was imported and its transaction.
TEST_P(ImportSafety, TwoSynchronizersAtOnceImportEachReceiptOnce) {
    const int a = addReceipt(ReceiptSpec{.coo = 1000, .payments = {{3, 50}}});
    const int b =
        addReceipt(ReceiptSpec{.coo = 1001, .items = {ItemSpec{102, 2, 25}}, .payments = {{1, 50}}});
    // A second set of connections to the same back office, opened from the same alias file, alias
    // and parameters.
    store::Databases second{db().confeccao.aliasFile()};
    second.confeccao.setAlias(db().confeccao.alias());
    second.confeccao.setParams(db().confeccao.params());
    bool secondRan = false;
    // The hook sees every statement of the first back-office connection; the nested step's
    // statements go through the second connections, so it never fires for them. secondRan is set
    // before the nested run so only the first BEGIN starts it.
    db().confeccao.setStatementHook([&](const QString& sql) {
        if (secondRan || sql != t("BEGIN"))
            return;
        secondRan = true;
        SalesStep step;
        runStep(step, second);
    });
    runStep();
    db().confeccao.setStatementHook({});
    ASSERT_TRUE(secondRan);
    // Each receipt counts once: one movement and one invoicing row per COO, and only two keys in
    // all, so the counter ends at 000043.
    for (int coo : {1000, 1001}) {
        EXPECT_EQ(movements(coo).size(), 1) << coo;
        EXPECT_EQ(invoicing(coo).size(), 1) << coo;
    }
    EXPECT_EQ(receivables(1000).size(), 1);
    EXPECT_EQ(numeracao(), t("000043"));
    EXPECT_EQ(mark(a).toString(), t("T"));
    EXPECT_EQ(mark(b).toString(), t("T"));
}

// Instantiates the TEST_P tests above; engine() tells each instance which back office it runs on.
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(ImportSafety);

}  // namespace
}  // namespace zelvar::sales::testing

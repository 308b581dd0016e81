// The counter's half of the products step: the point of sale's products
// under the point of sale's IDs.
#include "products_fixture.h"

namespace zelvar::exporting::testing {
namespace {

// Seeds rows straight into a target, bypassing the step, and turns an expected failure of the
// products step into the product list its message reports.
class CounterProductsTest : public ProductsTest {
protected:
    // The rows are named "antigo" so a test can check that a row the step must not touch still has
    // it. Only the point-of-sale row gets a SincronizacaoDorvak stamp of at(7); counter rows carry
    // none.
    void addFrontRow(store::Connection& target, qint64 id, const QString& code) {
        QVariantHash row{{QStringLiteral("ID"), id},
                         {QStringLiteral("ID_UNIDADE_PRODUTO"), 1},
                         {QStringLiteral("CODIGO_INTERNO"), code},
                         {QStringLiteral("NOME"), QStringLiteral("antigo")}};
        // The target is identified by address, so only the fixture's own point-of-sale connection
        // counts as the point of sale, not just any connection to that database.
        if (&target == &pointOfSale())
            row.insert(QStringLiteral("SincronizacaoDorvak"), at(7));
        insert(target, QStringLiteral("Produto"), row);
    }

    // Runs the products step, which must fail, and returns the products its
    // message names (what follows the colon).
    QString productsFailure() {
        try {
            runProducts();
        } catch (const store::DbError& error) {
            // section(": ", 1) keeps everything after the first ": ", including any later
            // separators. For example, "x: P (ID 500, ...)" yields "P (ID 500, ...)".
            return error.message().section(QStringLiteral(": "), 1);
        }
        // A run that does not throw is recorded as a non-fatal failure. The empty return then also
        // makes the caller's EXPECT_EQ fail.
        ADD_FAILURE() << "the products step did not fail";
        return {};
    }
};

// Both targets already use 10004, so the new product takes the next number, 10005, and gets it in
// both targets.
TEST_P(CounterProductsTest, NewProductGetsTheSameIdInBothDatabases) {
    addFrontRow(pointOfSale(), 10004, QStringLiteral("OLD"));
    addFrontRow(counter(), 10004, QStringLiteral("OLD"));
    addProduct(QStringLiteral("NEW"));
    runProducts();
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("NEW")), 10005);
    EXPECT_EQ(idIn(counter(), QStringLiteral("NEW")), 10005);
}

// The point of sale already holds P under 500 and the counter lacks it. The run inserts P into the
// counter under 500, with VALOR_VENDA taken from Preco_Tabela (12.5) and IAT set to "T". The point
// of sale's "antigo" name is overwritten with the back office's.
TEST_P(CounterProductsTest, ProductMissingFromTheCounterIsInsertedUnderThePointOfSalesId) {
    addFrontRow(pointOfSale(), 500, QStringLiteral("P"));
    addProduct(QStringLiteral("P"), {{QStringLiteral("Preco_Tabela"), 12.5}});
    runProducts();
    const store::Record row = counterProduct(QStringLiteral("P"));
    EXPECT_EQ(row.integer(QStringLiteral("ID")), 500);
    EXPECT_DOUBLE_EQ(row.number(QStringLiteral("VALOR_VENDA")), 12.5);
    EXPECT_EQ(row.text(QStringLiteral("IAT")), QStringLiteral("T"));
    EXPECT_EQ(pointOfSaleProduct(QStringLiteral("P")).text(QStringLiteral("NOME")),
              QStringLiteral("Camiseta P"));
}

// Numbering starts above the point of sale's highest ID, 10002, and passes over IDs the counter
// has given to other products. 10003 is taken by ELSE, so A gets 10004 and B gets 10005 in both
// targets.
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

// This shows that numbering is not the maximum over both targets plus one. C, held only by the
// counter at 10500, keeps 10500 in the point of sale, yet B still gets 10003.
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

// In the counter, ID 500 belongs to Q. P therefore stays out of the counter and is named in the
// failure, while Q is left untouched, the point of sale's P is still updated, and R is written to
// both targets under one ID.
TEST_P(CounterProductsTest,
       ProductWhoseIdTheCounterGaveToAnotherFailsEveryRunUntilResolvedAndTheOthersGoThrough) {
    addFrontRow(pointOfSale(), 500, QStringLiteral("P"));
    addFrontRow(counter(), 500, QStringLiteral("Q"));
    addProduct(QStringLiteral("P"), {{QStringLiteral("Preco_Tabela"), 13.75}});
    addProduct(QStringLiteral("R"));
    EXPECT_EQ(productsFailure(), QStringLiteral("P (ID 500, que no balcão é do produto Q)"));
    EXPECT_FALSE(productIn(counter(), QStringLiteral("P")).has_value());
    EXPECT_EQ(counterProduct(QStringLiteral("Q")).text(QStringLiteral("NOME")), QStringLiteral("antigo"));
    EXPECT_EQ(pointOfSaleProduct(QStringLiteral("P")).text(QStringLiteral("NOME")),
              QStringLiteral("Camiseta P"));
    EXPECT_EQ(idIn(counter(), QStringLiteral("R")), idIn(pointOfSale(), QStringLiteral("R")));

    // Nothing changed since: still reported, by this program and the next.
    EXPECT_EQ(productsFailure(), QStringLiteral("P (ID 500, que no balcão é do produto Q)"));
    // The conflict is reported again after a restart, so it is not remembered only in memory.
    restartProgram();
    EXPECT_EQ(productsFailure(), QStringLiteral("P (ID 500, que no balcão é do produto Q)"));

    // Resolved in the counter: the product goes in with its current price.
    run(counter(), QStringLiteral("UPDATE Produto SET ID = 9500 WHERE ID = 500"));
    // Once Q is moved off 500, P goes into the counter under 500 at its current price, 13.75, not
    // the price from when it first failed.
    runProducts();
    EXPECT_EQ(idIn(counter(), QStringLiteral("P")), 500);
    EXPECT_DOUBLE_EQ(counterProduct(QStringLiteral("P")).number(QStringLiteral("VALOR_VENDA")), 13.75);
    // This run must not throw: after the fix, nothing is left to report.
    runProducts();
}

// While BalcaoAtivo is false, the counter's Produto table stays byte-for-byte the same. When it
// turns true again, the pending changes reach the counter: Minimo becomes ESTOQUE_MIN, C goes in
// under the point of sale's ID, and the point of sale itself is not written again.
TEST_P(CounterProductsTest, ProductsChangedWhileTheCounterWasOutReachItWhenItComesBack) {
    addProduct(QStringLiteral("A"), {{QStringLiteral("Preco_Tabela"), 10.25}});
    addProduct(QStringLiteral("B"), {{QStringLiteral("Preco_Tabela"), 20.5}});
    runProducts();
    const QStringList untouched = snapshot(counter(), QStringLiteral("Produto"));

    db().BalcaoAtivo = false;
    changeProduct(QStringLiteral("A"), {{QStringLiteral("Preco_Tabela"), 11.75},
                                        {QStringLiteral("Minimo"), 2.5},
                                        {QStringLiteral("Sincronizacao"), at(8, 30)}});
    addProduct(QStringLiteral("C"),
               {{QStringLiteral("Preco_Tabela"), 30.125}, {QStringLiteral("Sincronizacao"), at(8, 31)}});
    runProducts();
    EXPECT_EQ(snapshot(counter(), QStringLiteral("Produto")), untouched);
    const QStringList pointOfSaleAfter = snapshot(pointOfSale(), QStringLiteral("Produto"));

    db().BalcaoAtivo = true;
    // The log is attached only after reactivation, so it counts only this run's statements on the
    // counter.
    StatementLog counterLog;
    counterLog.attach(counter());
    runProducts();
    EXPECT_DOUBLE_EQ(counterProduct(QStringLiteral("A")).number(QStringLiteral("VALOR_VENDA")), 11.75);
    EXPECT_DOUBLE_EQ(counterProduct(QStringLiteral("A")).number(QStringLiteral("ESTOQUE_MIN")), 2.5);
    EXPECT_DOUBLE_EQ(counterProduct(QStringLiteral("B")).number(QStringLiteral("VALOR_VENDA")), 20.5);
    EXPECT_EQ(idIn(counter(), QStringLiteral("C")), idIn(pointOfSale(), QStringLiteral("C")));
    EXPECT_DOUBLE_EQ(counterProduct(QStringLiteral("C")).number(QStringLiteral("VALOR_VENDA")), 30.125);
    EXPECT_EQ(counterProduct(QStringLiteral("C")).text(QStringLiteral("IAT")), QStringLiteral("T"));
    EXPECT_EQ(snapshot(pointOfSale(), QStringLiteral("Produto")), pointOfSaleAfter);
    // Only what differs is written: A rewritten, C added, B left alone.
    EXPECT_EQ(counterLog.count(QStringLiteral("UPDATE")), 1);

    // Caught up, the next run is idle again.
    counterLog.clear();
    // With nothing pending, no statement at all reaches the counter, not even a read logged by
    // this hook, and the step records its "nothing changed" note.
    runProducts();
    EXPECT_EQ(counterLog.statements().size(), 0);
    EXPECT_EQ(notes.last(), QStringLiteral("nenhum produto alterado"));
}

// A change made directly in the counter goes unnoticed by the same program (A stays 9.5). The
// first run after a restart compares the whole catalogue and restores A's price and ESTOQUE_MAX
// (from Maximo). It also re-adds B under the same ID, with GTIN keeping only the first 14 of
// CodigoBarras's 17 characters.
TEST_P(CounterProductsTest, TheProgramsFirstRunBringsTheCounterUpToThePointOfSale) {
    addProduct(QStringLiteral("A"),
               {{QStringLiteral("Preco_Tabela"), 10.25}, {QStringLiteral("Maximo"), 40.5}});
    addProduct(QStringLiteral("B"), {{QStringLiteral("CodigoBarras"), QStringLiteral("78912345678901234")}});
    runProducts();
    // The counter fell behind while another copy of the program ran without it.
    run(counter(),
        QStringLiteral("UPDATE Produto SET VALOR_VENDA = 9.5, ESTOQUE_MAX = 7 WHERE CODIGO_INTERNO = 'A'"));
    run(counter(), QStringLiteral("DELETE FROM Produto WHERE CODIGO_INTERNO = 'B'"));
    runProducts();
    EXPECT_DOUBLE_EQ(counterProduct(QStringLiteral("A")).number(QStringLiteral("VALOR_VENDA")), 9.5);

    restartProgram();
    runProducts();
    EXPECT_DOUBLE_EQ(counterProduct(QStringLiteral("A")).number(QStringLiteral("VALOR_VENDA")), 10.25);
    EXPECT_DOUBLE_EQ(counterProduct(QStringLiteral("A")).number(QStringLiteral("ESTOQUE_MAX")), 40.5);
    EXPECT_EQ(idIn(counter(), QStringLiteral("B")), idIn(pointOfSale(), QStringLiteral("B")));
    EXPECT_EQ(counterProduct(QStringLiteral("B")).text(QStringLiteral("GTIN")),
              QStringLiteral("78912345678901"));
}

// What a refused catch-up leaves: the run's changes in both targets, the
// refused product out of the counter, and the failure, until it is mended.
TEST_P(CounterProductsTest, ACounterThatRefusesTheCatchUpNeverHoldsBackTheRunsChanges) {
    // The trigger refuses only X's insert into the counter. Each attempt still fails with the
    // trigger's message, yet A's new price 10.85 reaches both targets, and X appears only after
    // the trigger is dropped, under the point of sale's 700.
    addProduct(QStringLiteral("A"), {{QStringLiteral("Preco_Tabela"), 10.25}});
    runProducts();
    addFrontRow(pointOfSale(), 700, QStringLiteral("X"));
    for (const QString& statement : test::refusingTrigger(
             counter(), QStringLiteral("TR_Recusa"), QStringLiteral("INSERT ON Produto"),
             QStringLiteral("NEW.CODIGO_INTERNO = 'X'"), QStringLiteral("produto recusado")))
        run(counter(), statement);
    changeProduct(QStringLiteral("A"),
                  {{QStringLiteral("Preco_Tabela"), 10.85}, {QStringLiteral("Sincronizacao"), at(8, 40)}});
    restartProgram();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // The trace tags any failing expectation with the attempt number, so a regression can be
        // told apart between the first run after a restart and the repeat run.
        SCOPED_TRACE(attempt);
        try {
            runProducts();
            ADD_FAILURE() << "the refused catch-up was not reported";
        } catch (const store::DbError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("produto recusado")))
                << error.message().toStdString();
        }
        EXPECT_DOUBLE_EQ(pointOfSaleProduct(QStringLiteral("A")).number(QStringLiteral("VALOR_VENDA")),
                         10.85);
        EXPECT_DOUBLE_EQ(counterProduct(QStringLiteral("A")).number(QStringLiteral("VALOR_VENDA")), 10.85);
        EXPECT_FALSE(productIn(counter(), QStringLiteral("X")).has_value());
    }
    run(counter(), QStringLiteral("DROP TRIGGER TR_Recusa"));
    runProducts();
    EXPECT_EQ(idIn(counter(), QStringLiteral("X")), 700);
}

// Codes are compared case-sensitively: "AB12" is a different product from "ab12". It gets 601 in
// both targets, and row 600 keeps its "antigo" name.
TEST_P(CounterProductsTest, CodesAreMatchedExactly) {
    addFrontRow(pointOfSale(), 600, QStringLiteral("ab12"));
    addFrontRow(counter(), 600, QStringLiteral("ab12"));
    addProduct(QStringLiteral("AB12"));
    runProducts();
    for (store::Connection* target : {&pointOfSale(), &counter()}) {
        EXPECT_EQ(idIn(*target, QStringLiteral("AB12")), 601);
        EXPECT_EQ(scalar(*target, QStringLiteral("SELECT NOME FROM Produto WHERE ID = 600")).toString(),
                  QStringLiteral("antigo"));
    }
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(CounterProductsTest);

}  // namespace
}  // namespace zelvar::exporting::testing

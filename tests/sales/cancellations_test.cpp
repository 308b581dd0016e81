/*
 * Tests how cancelling a receipt in the point-of-sale database carries over to the back office.
 * Each test adds receipts, runs the import step, sets CUPOM_CANCELADO to 'S' and runs the step
 * again. It then reads the Cancelado of the receipt's movements, invoicing and receivables, and
 * the items' SincronizacaoCancelado marks. The helpers cancelledRows and itemMarks fold these into
 * short strings, so one comparison checks every row. failureOfStep turns a database error into its
 * message, so a test can still check what a failed run left behind.
 */
#include "sales_fixture.h"
#include "store/error.h"

namespace zelvar::sales::testing {
namespace {

using Cancellations = SalesTest;

QString t(const char* text) {
    return QString::fromUtf8(text);
}

// Cancelado of every back-office row of receipt coo, as "movements/bills/receivables".
QString cancelledRows(SalesTest& test, int coo, const QString& serial = {}) {
    // Each row adds one character: its Cancelado, or '-' when that is empty. So "FF/F/-" reads as
    // two uncancelled movements, one uncancelled bill and one receivable with no Cancelado.
    QString movements, bills, receivables;
    for (const store::Record& row : test.movements(coo)) {
        // An empty serial keeps every movement, and a given serial keeps only that printer's
        // movements. Bills and receivables are never filtered, so they always hold the rows of
        // every printer's receipt with this number.
        if (serial.isEmpty() || row.text(t("SERIALECF")) == serial)
            movements += row.text(t("Cancelado")).isEmpty() ? t("-") : row.text(t("Cancelado"));
    }
    for (const store::Record& row : test.invoicing(coo))
        bills += row.text(t("Cancelado")).isEmpty() ? t("-") : row.text(t("Cancelado"));
    for (const store::Record& row : test.receivables(coo))
        receivables += row.text(t("Cancelado")).isEmpty() ? t("-") : row.text(t("Cancelado"));
    return movements + u'/' + bills + u'/' + receivables;
}

// One entry per item of the header, with '-' where SincronizacaoCancelado is null. For example,
// two marked items give "T,T".
QVariant itemMarks(SalesTest& test, int header) {
    QStringList marks;
    for (const store::Record& row : test.itemsOf(header))
        marks << (row.isNull(t("SincronizacaoCancelado")) ? t("-") : row.text(t("SincronizacaoCancelado")));
    return marks.join(u',');
}

TEST_P(Cancellations, AReceiptCancelledAfterItsImport) {
    const int id = addReceipt(ReceiptSpec{.items = {ItemSpec{101}, ItemSpec{102}}, .payments = {{3, 100}}});
    runStep();
    // Before the cancellation, the receipt's single receivable carries no Cancelado at all, hence
    // the '-'.
    EXPECT_EQ(cancelledRows(*this, 1000), t("FF/F/-"));
    rows(db().paf, t("UPDATE ECF_Venda_Cabecalho SET CUPOM_CANCELADO = 'S' WHERE ID = :ID"), {{t("ID"), id}});
    runStep();
    EXPECT_EQ(cancelledRows(*this, 1000), t("TT/T/T"));
    EXPECT_EQ(itemMarks(*this, id), QVariant(t("T,T")));
}

TEST_P(Cancellations, AReceiptImportedCancelledInTheSameRun) {
    const int id = addReceipt(
        ReceiptSpec{.cancelled = true, .payments = {{4, 50}}, .instalments = {{QDate(2026, 4, 1), 1, 50}}});
    runStep();
    // Imported already cancelled: the receipt's one item, its bill and its instalment receivable
    // are all written as T in the same run.
    EXPECT_EQ(cancelledRows(*this, 1000), t("T/T/T"));
    EXPECT_EQ(itemMarks(*this, id), QVariant(t("T")));
}

TEST_P(Cancellations, Receipt12LeavesReceipts120And1205Alone) {
    for (int coo : {12, 120, 1205})
        addReceipt(ReceiptSpec{.coo = coo, .payments = {{3, 50}}});
    runStep();
    rows(db().paf, t("UPDATE ECF_Venda_Cabecalho SET CUPOM_CANCELADO = 'S' WHERE COO = 12"));
    runStep();
    // Number 12 is matched whole. Receipts 120 and 1205, which begin with its digits, keep F and
    // their empty receivable.
    EXPECT_EQ(cancelledRows(*this, 12), t("T/T/T"));
    EXPECT_EQ(cancelledRows(*this, 120), t("F/F/-"));
    EXPECT_EQ(cancelledRows(*this, 1205), t("F/F/-"));
}

TEST_P(Cancellations, OnlyTheReceiptOfTheSamePrinterIsCancelled) {
    const int a = addReceipt(ReceiptSpec{.coo = 500, .serial = t("PRINTER-A"), .payments = {{3, 50}}});
    const int b = addReceipt(ReceiptSpec{.coo = 500, .serial = t("PRINTER-B"), .payments = {{3, 50}}});
    runStep();
    rows(db().paf, t("UPDATE ECF_Venda_Cabecalho SET CUPOM_CANCELADO = 'S' WHERE ID = :ID"), {{t("ID"), a}});
    runStep();
    const QList<store::Record> bills = invoicing(500);
    ASSERT_EQ(bills.size(), 2);
    // Both receipts share number 500, so rows are told apart by printer. Printer B's receivable
    // keeps a null Cancelado.
    EXPECT_EQ(bills.at(0).text(t("Cancelado")), t("T")) << "key 000042: printer A";
    EXPECT_EQ(bills.at(1).text(t("Cancelado")), t("F"));
    const QList<store::Record> due = receivables(500);
    ASSERT_EQ(due.size(), 2);
    EXPECT_EQ(due.at(0).text(t("Cancelado")), t("T"));
    EXPECT_TRUE(due.at(1).isNull(t("Cancelado")));
    // Printer B's movements are picked through the serial filter, and its first one must still be
    // F.
    EXPECT_EQ(cancelledRows(*this, 500, t("PRINTER-B")).left(1), t("F"));
    EXPECT_EQ(itemMarks(*this, a), QVariant(t("T")));
    EXPECT_EQ(itemMarks(*this, b), QVariant(t("-")));
}

TEST_P(Cancellations, AReceiptTheBackOfficeDoesNotHaveIsStillMarked) {
    const int id = addReceipt(ReceiptSpec{.cancelled = true});
    // Marked as synchronised, the receipt is skipped by the import, so the back office never gets
    // its rows. Its cancellation still marks its item.
    rows(db().paf, t("UPDATE ECF_Venda_Cabecalho SET Sincronizado = 'T' WHERE ID = :ID"), {{t("ID"), id}});
    runStep();
    EXPECT_TRUE(movements(1000).isEmpty());
    EXPECT_EQ(itemMarks(*this, id), QVariant(t("T")));
}

// Only store::DbError is caught. An empty result means the step ran through.
QString failureOfStep(SalesTest& test) {
    try {
        test.runStep();
    } catch (const store::DbError& e) {
        return e.message();
    }
    return {};
}

void cancel(SalesTest& test, int header) {
    rows(test.db().paf, t("UPDATE ECF_Venda_Cabecalho SET CUPOM_CANCELADO = 'S' WHERE ID = :ID"),
         {{t("ID"), header}});
}

TEST_P(Cancellations, BillsAndReceivablesAreCancelledWhenTheMovementsAreGone) {
    const int id = addReceipt(ReceiptSpec{.items = {ItemSpec{101, 1, 43.9}}, .payments = {{3, 43.9}}});
    runStep();
    // With the movements deleted, the cancellation still reaches the bill and the receivable. The
    // movement part of the string is empty: "/T/T".
    rows(db().confeccao, t("DELETE FROM Estoque WHERE Documento = '1000'"));
    cancel(*this, id);
    runStep();
    EXPECT_EQ(cancelledRows(*this, 1000), t("/T/T"));
    EXPECT_EQ(itemMarks(*this, id), QVariant(t("T")));
}

// Receipts imported before the import kept its record: found by their
// movements (number and printer), else by the receipt's own invoicing and
// receivables when they name one key only; otherwise the step fails and the
// items stay pending, while the other cancellations are carried over.
TEST_P(Cancellations, AReceiptWithoutImportRecordIsFoundOnlyWhereUnambiguous) {
    struct Case {
        const char* name;
        const char* afterImport;  // back-office change before the cancellation
        const char* expectedA;    // Cancelado of receipt 1000 of printer A
        bool fails;
    };
    // The first change matches no row, so receipt 1000 is still found by number and printer. The
    // second moves every movement to another serial, leaving only the receipt's own bill and
    // receivable, which name one key. The third does the same with a second printer's receipt
    // 1000, so the rows name two keys and the step fails, leaving "FF/FF/--".
    const Case cases[] = {
        {"by its movements", "UPDATE Estoque SET Cancelado = 'F' WHERE 1 = 0", "T/T/T", false},
        {"serial changed: by its own rows, one key", "UPDATE Estoque SET SERIALECF = 'OUTRA'", "T/T/T",
         false},
        {"serial changed with a second printer's receipt 1000", "UPDATE Estoque SET SERIALECF = 'OUTRA'",
         "FF/FF/--", true},
    };
    for (const Case& c : cases) {
        reset();
        // Only the third case, picked by its name, adds printer B's receipt with the same number.
        const bool twoPrinters = std::string(c.name).find("second printer") != std::string::npos;
        const int a = addReceipt(ReceiptSpec{.coo = 1000, .serial = t("PRINTER-A"), .payments = {{3, 50}}});
        if (twoPrinters)
            addReceipt(ReceiptSpec{.coo = 1000, .serial = t("PRINTER-B"), .payments = {{3, 50}}});
        const int other = addReceipt(ReceiptSpec{.coo = 1001, .payments = {{3, 50}}});
        runStep();
        // Deleting the import record makes receipt 1000 look like one imported before that record
        // was kept.
        rows(db().confeccao, t("DELETE FROM CupomImportadoDorvak WHERE COO = 1000"));
        rows(db().confeccao, t(c.afterImport));
        cancel(*this, a);
        // Receipt 1001 keeps its record, so its cancellation must go through even when receipt
        // 1000's fails.
        cancel(*this, other);
        const QString failure = failureOfStep(*this);
        EXPECT_EQ(!failure.isEmpty(), c.fails) << c.name << ": " << failure.toStdString();
        if (c.fails) {
            EXPECT_TRUE(failure.contains(t("1000")) && failure.contains(t("PRINTER-A")))
                << failure.toStdString();
        }
        EXPECT_EQ(cancelledRows(*this, 1000), t(c.expectedA)) << c.name;
        EXPECT_EQ(itemMarks(*this, a), QVariant(c.fails ? t("-") : t("T"))) << c.name;
        EXPECT_EQ(cancelledRows(*this, 1001), t("T/T/T")) << c.name << ": the other cancellation";
        EXPECT_EQ(itemMarks(*this, other), QVariant(t("T"))) << c.name;
    }
}

// Cancelled before its import, which fails this run: the cancellation waits
// for the import, so that the receivables written later are cancelled too.
TEST_P(Cancellations, ACancellationWaitsForItsReceiptsImport) {
    const int id = addReceipt(ReceiptSpec{.cancelled = true, .payments = {{3, 50}}});
    // A null sale date makes this receipt's import fail. The step throws, and the cancellation
    // leaves the items unmarked.
    rows(db().paf, t("UPDATE ECF_Venda_Cabecalho SET DATA_VENDA = NULL WHERE ID = :ID"), {{t("ID"), id}});
    EXPECT_FALSE(failureOfStep(*this).isEmpty());
    EXPECT_EQ(itemMarks(*this, id), QVariant(t("-")));
    rows(db().paf, t("UPDATE ECF_Venda_Cabecalho SET DATA_VENDA = :D WHERE ID = :ID"),
         {{t("ID"), id}, {t("D"), QDateTime(QDate(2026, 3, 10), QTime(0, 0))}});
    // With the date restored, the import and the cancellation happen in one run, and the
    // receivables written now are cancelled too.
    runStep();
    EXPECT_EQ(cancelledRows(*this, 1000), t("T/T/T"));
    EXPECT_EQ(itemMarks(*this, id), QVariant(t("T")));
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(Cancellations);

}  // namespace
}  // namespace zelvar::sales::testing

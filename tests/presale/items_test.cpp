// The pre-sale lines against every engine: their values, their numbers
// across runs, the rewrite of a known line, and the items never written.
#include <algorithm>

#include "presale_fixture.h"

namespace zelvar::presale::testing {
namespace {

class PresaleItemsTest : public PresaleTest {
protected:
    // Gathers the ITEM numbers of the lines under one header. They are sorted so that each
    // expectation compares the set of numbers, not the order in which lines() returns the rows.
    QList<qint64> itemNumbers(qint64 headerId) {
        QList<qint64> items;
        for (const store::Record& row : lines()) {
            if (row.integer(QStringLiteral("ID_PRE_VENDA_CABECALHO")) == headerId)
                items << row.integer(QStringLiteral("ITEM"));
        }
        std::sort(items.begin(), items.end());
        return items;
    }
};

// Each item becomes a line with its absolute quantity, its net price, its
// total rounded half to even on the cent, the counter's product data, the
// back office's unit and its lot; an item of an order without header (its
// client is missing from the back office) is written under its number all
// the same.
TEST_P(PresaleItemsTest, LinesCarryTheItemsValues) {
    // Only A0001 is known. Z0009, the client of P0003, is never added, so that order gets no
    // header, while its item is still expected under 45.
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownProduct(QStringLiteral("CAM01"), 10001, QStringLiteral("Camiseta Gola V"),
                    {{QStringLiteral("Unidade"), QStringLiteral("PC")}});
    addOrder(QStringLiteral("P0001"), QStringLiteral("0043"), QStringLiteral("A0001"), at(9, 1));
    addOrder(QStringLiteral("P0002"), QStringLiteral("0044"), QStringLiteral("A0001"), at(9, 2),
             {{QStringLiteral("DescontoValor"), 6.0}, {QStringLiteral("DescontoPer"), 4.0}});
    addOrder(QStringLiteral("P0003"), QStringLiteral("0045"), QStringLiteral("Z0009"), at(9, 3));
    // quantidade, preco and descontoItem are what the back office item carries. quantity, price,
    // total and header are what the written line must hold.
    struct Case {
        int chave2;
        const char* order;
        double quantidade;
        double preco;
        double descontoItem;
        double quantity;
        double price;
        double total;
        qint64 header;
    };
    // 501 writes |-3| = 3 and 3 × 4.35 = 13.05. The next four totals fall exactly on half a cent
    // and go to the even cent: 0.625 gives 0.62, 0.375 gives 0.38, 0.125 gives 0.12 and 0.875
    // gives 0.88. For P0002 the gross is 2 × 12.35 + 5.3 = 30, so the value discount of 6 is 20%.
    // Adding the order's 4% takes 24% off 12.35, which is 9.386 and is expected as 9.39. Item 507
    // adds its own 10%: 34% off 5.3 is 3.498, expected as 3.5.
    const Case cases[] = {
        {501, "P0001", -3, 4.35, 0, 3, 4.35, 13.05, 43},
        {502, "P0001", 2.5, 0.25, 0, 2.5, 0.25, 0.62, 43},  // 0.625
        {503, "P0001", 1.5, 0.25, 0, 1.5, 0.25, 0.38, 43},  // 0.375
        {504, "P0001", 0.5, 0.25, 0, 0.5, 0.25, 0.12, 43},  // 0.125
        {505, "P0001", 3.5, 0.25, 0, 3.5, 0.25, 0.88, 43},  // 0.875
        // Gross 30: a sixth of the value discount, then 10% and 4% of the price.
        {506, "P0002", 2, 12.35, 0, 2, 9.39, 18.78, 44},
        {507, "P0002", 1, 5.3, 10, 1, 3.5, 3.5, 44},
        {508, "P0003", 4, 2.15, 0, 4, 2.15, 8.6, 45},
    };
    for (const Case& c : cases) {
        // Each item gets its own second, 9:10:01 to 9:10:08, so each line's SincronizacaoDorvak
        // can be matched to its item. A zero discount goes in as null, so only 507 carries
        // DescontoItem.
        addItem(
            c.chave2, QString::fromLatin1(c.order), QStringLiteral("CAM01"), c.quantidade, c.preco,
            at(9, 10, c.chave2 - 500),
            {{QStringLiteral("DescontoItem"), c.descontoItem == 0 ? QVariant() : QVariant(c.descontoItem)}});
    }

    runPresales();

    // Stops the test before the per-line lookups if any of the eight items was not written.
    ASSERT_EQ(lines().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chave2);
        const std::optional<store::Record> row = line(c.chave2);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->integer(QStringLiteral("ID_PRE_VENDA_CABECALHO")), c.header);
        EXPECT_DOUBLE_EQ(row->number(QStringLiteral("QUANTIDADE")), c.quantity);
        EXPECT_NEAR(row->number(QStringLiteral("VALOR_UNITARIO")), c.price, 1e-9);
        EXPECT_NEAR(row->number(QStringLiteral("VALOR_TOTAL")), c.total, 1e-9);
        EXPECT_EQ(row->integer(QStringLiteral("ID_PRODUTO")), 10001);
        EXPECT_EQ(row->text(QStringLiteral("GTIN_PRODUTO")), QStringLiteral("789CAM01"));
        EXPECT_EQ(row->text(QStringLiteral("NOME_PRODUTO")), QStringLiteral("Camiseta Gola V"));
        EXPECT_EQ(row->text(QStringLiteral("ECF_ICMS_ST")), QStringLiteral("18"));
        EXPECT_EQ(row->text(QStringLiteral("UNIDADE_PRODUTO")), QStringLiteral("PC"));
        EXPECT_EQ(row->text(QStringLiteral("CANCELADO")), QStringLiteral("N"));
        EXPECT_EQ(row->text(QStringLiteral("Lote")), QStringLiteral("L-%1").arg(c.chave2));
        EXPECT_EQ(row->dateTime(QStringLiteral("SincronizacaoDorvak")), at(9, 10, c.chave2 - 500));
    }
    QList<qint64> ids;
    for (const store::Record& row : lines())
        ids << row.integer(QStringLiteral("ID"));
    // Line IDs are checked in the order lines() returns them, 1 to 8 across all three headers.
    // ITEM numbers, by contrast, start again at 1 under each header.
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(itemNumbers(43), (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(itemNumbers(44), (QList<qint64>{1, 2}));
    EXPECT_EQ(itemNumbers(45), (QList<qint64>{1}));
    EXPECT_FALSE(header(45));
    EXPECT_FALSE(personOf(QStringLiteral("Z0009")));
}

// A new line of a header takes the next number after the header's highest,
// in a later run too; the number of a removed line is not given again.
TEST_P(PresaleItemsTest, ItemNumbersGrowAcrossRunsAndLeaveGaps) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    addOrder(QStringLiteral("P0001"), QStringLiteral("0043"), QStringLiteral("A0001"), at(9, 1));
    // Keys are added out of order: 603, 601 and then 602. Their prices are 5.5, 3.5 and 4.5, and
    // their stamps are 9:03, 9:01 and 9:02.
    for (const int key : {603, 601, 602})
        addItem(key, QStringLiteral("P0001"), QStringLiteral("CAM01"), 1, 2.5 + key % 10, at(9, key % 10));
    runPresales();
    ASSERT_EQ(itemNumbers(43), (QList<qint64>{1, 2, 3}));

    // middle takes the back office key (PreVendaDorvak) of the line numbered 2. largestId takes
    // the highest ID among the lines that stay.
    qint64 middle = 0;
    qint64 largestId = 0;
    for (const store::Record& row : lines()) {
        if (row.integer(QStringLiteral("ITEM")) == 2)
            middle = row.integer(QStringLiteral("PreVendaDorvak"));
        else
            largestId = std::max(largestId, row.integer(QStringLiteral("ID")));
    }
    // Deleting the movement in the back office is what must make the next run drop that line.
    run(backOffice(), QStringLiteral("DELETE FROM MovimentoPedidos WHERE Chave2 = :Chave"),
        {{QStringLiteral("Chave"), middle}});
    // 604 joins the existing header 43. P0002 is a new header, 44, whose only line is 605.
    addItem(604, QStringLiteral("P0001"), QStringLiteral("CAM01"), 2, 3.75, at(10, 35));
    addOrder(QStringLiteral("P0002"), QStringLiteral("0044"), QStringLiteral("A0001"), at(10, 35));
    addItem(605, QStringLiteral("P0002"), QStringLiteral("CAM01"), 1, 8.95, at(10, 36));
    clock.set(at(10, 40));
    runPresales();

    EXPECT_FALSE(line(middle));
    ASSERT_TRUE(header(43));
    // Number 2 is not given again, and 604 takes 4, one past the highest remaining number, 3. 605,
    // the first line of header 44, takes 1.
    EXPECT_EQ(itemNumbers(43), (QList<qint64>{1, 3, 4}));
    EXPECT_EQ(line(604)->integer(QStringLiteral("ITEM")), 4);
    EXPECT_EQ(line(605)->integer(QStringLiteral("ITEM")), 1);
    const qint64 newIds[] = {line(604)->integer(QStringLiteral("ID")),
                             line(605)->integer(QStringLiteral("ID"))};
    // The two new lines take the next two IDs after the highest kept ID, in either order.
    EXPECT_EQ(std::min(newIds[0], newIds[1]), largestId + 1);
    EXPECT_EQ(std::max(newIds[0], newIds[1]), largestId + 2);
}

// An insert writes the counter's product name as it is; a rewrite takes the
// counter's product data and the item's again, the name without its quotes
// and backslashes, and keeps the line's ID, number, header and
// cancellation.
TEST_P(PresaleItemsTest, ARewrittenLineLosesTheQuotesOfItsProductName) {
    addKnownClient(QStringLiteral("A0001"), 7);
    // The name holds an apostrophe, two double quotes and a backslash. The insert must keep all of
    // them.
    addKnownProduct(QStringLiteral("APO"), 10003, QStringLiteral("Camisa D'Água \"Gola\" \\ V"));
    addOrder(QStringLiteral("P0001"), QStringLiteral("0043"), QStringLiteral("A0001"), at(9, 1));
    addItem(501, QStringLiteral("P0001"), QStringLiteral("APO"), 2, 11.9, at(9, 1));
    runPresales();
    const store::Record inserted = *line(501);
    EXPECT_EQ(inserted.text(QStringLiteral("NOME_PRODUTO")), QStringLiteral("Camisa D'Água \"Gola\" \\ V"));

    // The counter side changes the product's name, GTIN and ECF_ICMS_ST, and cancels the line. The
    // back office changes the unit. The rewrite must pick up each of these except the
    // cancellation.
    run(counter(),
        QStringLiteral("UPDATE Produto SET NOME = :Nome, GTIN = '7891112223334', ECF_ICMS_ST = 'FF' "
                       "WHERE CODIGO_INTERNO = 'APO'"),
        {{QStringLiteral("Nome"), QStringLiteral("Camisa D'Água \"Gola\" \\ V-2")}});
    run(counter(), QStringLiteral("UPDATE Pre_Venda_Detalhe SET CANCELADO = 'S' WHERE PreVendaDorvak = 501"));
    run(backOffice(), QStringLiteral("UPDATE Cad_Produtos SET Unidade = 'KG' WHERE Produto = 'APO'"));
    // A quantity of -3 is written as 3, so the total is 3 × 11.9 = 35.7.
    changeItem(501, {{QStringLiteral("Quantidade"), -3.0},
                     {QStringLiteral("Lote"), QStringLiteral("L-NOVO")},
                     {QStringLiteral("Sincronizacao"), at(10, 35)}});
    clock.set(at(10, 40));
    runPresales();

    const store::Record rewritten = *line(501);
    // Dropping the apostrophe, the quotes and the backslash from the new name leaves "DÁgua". It
    // also leaves two spaces where the backslash stood between them.
    EXPECT_EQ(rewritten.text(QStringLiteral("NOME_PRODUTO")), QStringLiteral("Camisa DÁgua Gola  V-2"));
    EXPECT_EQ(rewritten.text(QStringLiteral("GTIN_PRODUTO")), QStringLiteral("7891112223334"));
    EXPECT_EQ(rewritten.text(QStringLiteral("ECF_ICMS_ST")), QStringLiteral("FF"));
    EXPECT_EQ(rewritten.text(QStringLiteral("UNIDADE_PRODUTO")), QStringLiteral("KG"));
    EXPECT_EQ(rewritten.text(QStringLiteral("Lote")), QStringLiteral("L-NOVO"));
    EXPECT_DOUBLE_EQ(rewritten.number(QStringLiteral("QUANTIDADE")), 3.0);
    EXPECT_NEAR(rewritten.number(QStringLiteral("VALOR_UNITARIO")), 11.9, 1e-9);
    EXPECT_NEAR(rewritten.number(QStringLiteral("VALOR_TOTAL")), 35.7, 1e-9);
    EXPECT_EQ(rewritten.dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 35));
    // ID_PRODUTO stays although the product's other counter data is taken again.
    for (const char* kept : {"ID", "ITEM", "ID_PRE_VENDA_CABECALHO", "ID_PRODUTO"})
        EXPECT_EQ(rewritten.integer(QString::fromLatin1(kept)), inserted.integer(QString::fromLatin1(kept)))
            << kept;
    // The counter's cancellation survives the rewrite.
    EXPECT_EQ(rewritten.text(QStringLiteral("CANCELADO")), QStringLiteral("S"));
}

// Movements without a price or without a product code are never written,
// nor are their products created.
TEST_P(PresaleItemsTest, ItemsWithoutPriceOrCodeAreNeverWritten) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    // Both ZER and the empty code exist as back office products. The only things keeping items 701
    // to 703 out are their prices (0 and -2.5) and the empty code.
    addProduct(QStringLiteral("ZER"));
    addProduct(QStringLiteral(""));
    addOrder(QStringLiteral("P0001"), QStringLiteral("0043"), QStringLiteral("A0001"), at(9, 1));
    addItem(701, QStringLiteral("P0001"), QStringLiteral("ZER"), 1, 0, at(9, 1));
    addItem(702, QStringLiteral("P0001"), QStringLiteral("ZER"), 2, -2.5, at(9, 1));
    addItem(703, QStringLiteral("P0001"), QStringLiteral(""), 1, 3.9, at(9, 1));
    addItem(704, QStringLiteral("P0001"), QStringLiteral("CAM01"), 1, 3.9, at(9, 1));

    runPresales();

    EXPECT_EQ(lineKeys(), (QList<qint64>{704}));
    // The counter and the point of sale each hold one product, so none of the skipped items
    // created its product on either side.
    EXPECT_EQ(count(counter(), QStringLiteral("Produto")), 1);
    EXPECT_EQ(count(pointOfSale(), QStringLiteral("Produto")), 1);
}

// An item whose net price cannot be computed (no quantity; an order whose
// signed gross sums to 0) is left out and named; the others are written.
TEST_P(PresaleItemsTest, ItemsWithoutANetPriceAreLeftOutAndReported) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    addOrder(QStringLiteral("P0001"), QStringLiteral("0043"), QStringLiteral("A0001"), at(9, 1));
    // A quantity of 0 leaves 801 without a net price. 803 and 804 are signed +5.45 and -5.45, so
    // P0002's gross is 0, and neither of its items can be priced.
    addItem(801, QStringLiteral("P0001"), QStringLiteral("CAM01"), 0, 5.45, at(9, 1));
    addItem(802, QStringLiteral("P0001"), QStringLiteral("CAM01"), 2, 3.15, at(9, 1));
    addOrder(QStringLiteral("P0002"), QStringLiteral("0044"), QStringLiteral("A0001"), at(9, 2));
    addItem(803, QStringLiteral("P0002"), QStringLiteral("CAM01"), 1, 5.45, at(9, 2));
    addItem(804, QStringLiteral("P0002"), QStringLiteral("CAM01"), -1, 5.45, at(9, 2));

    const QString message = runPresalesLeavingOut();

    for (const char* named : {"801", "803", "804"})
        EXPECT_TRUE(message.contains(QString::fromLatin1(named)))
            << named << " in: " << message.toStdString();
    EXPECT_EQ(lineKeys(), (QList<qint64>{802}));
    EXPECT_NEAR(line(802)->number(QStringLiteral("VALOR_UNITARIO")), 3.15, 1e-9);
    // No line may have been written with a null price or total in place of the items that were
    // left out.
    for (const char* column : {"VALOR_UNITARIO", "VALOR_TOTAL"})
        EXPECT_EQ(
            count(counter(), QStringLiteral("Pre_Venda_Detalhe"), QString::fromLatin1(column) + " IS NULL"),
            0);
    // Both headers are still written, although header 44 ends up with no lines.
    EXPECT_TRUE(header(43));
    EXPECT_TRUE(header(44));
}

// Runs every test of this fixture once for each back office engine.
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(PresaleItemsTest);

}  // namespace
}  // namespace zelvar::presale::testing

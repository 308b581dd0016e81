// The products the pre-sale lines need, against every engine.
#include <QSet>

#include "presale_fixture.h"

namespace zelvar::presale::testing {
namespace {

// Every test starts with the known client A0001 (person and point-of-sale client id 7) and its
// open order P0001 stamped 09:01. The tests then add only products and items.
class PresaleProductsTest : public PresaleTest {
protected:
    void SetUp() override {
        PresaleTest::SetUp();
        addKnownClient(QStringLiteral("A0001"), 7);
        addOrder(QStringLiteral("P0001"), QStringLiteral("0043"), QStringLiteral("A0001"), at(9, 1));
    }

    // A product of one target only, stamped in the point of sale.
    void addTargetProduct(store::Connection& target, int id, const QString& code) {
        // VALOR_VENDA 99.9 and the name "Do caixa <code>" set these rows apart from any the step
        // writes.
        QVariantHash row{{QStringLiteral("ID"), id},
                         {QStringLiteral("ID_UNIDADE_PRODUTO"), 1},
                         {QStringLiteral("CODIGO_INTERNO"), code},
                         {QStringLiteral("NOME"), QString(QStringLiteral("Do caixa ") + code)},
                         {QStringLiteral("VALOR_VENDA"), 99.9}};
        // Only the point-of-sale row gets SincronizacaoDorvak 07:30, because the two connections
        // are compared by address.
        if (&target == &pointOfSale())
            row.insert(QStringLiteral("SincronizacaoDorvak"), at(7, 30));
        insert(target, QStringLiteral("Produto"), row);
    }
};

// Products the counter lacks are created in both targets under one ID free
// in both (above the point of sale's largest, past the counter's), with the
// values the products step derives, the item's net price, and no stamp in
// the point of sale; an accented description is cut to each column's width
// in characters.
TEST_P(PresaleProductsTest, MissingProductsAreCreatedUnderOneIdInBoth) {
    // The point of sale holds IDs 10000 and 10004, and the counter holds 10000 and 10005. The new
    // IDs expected below, 10006 to 10010, start above the point of sale's largest and past the
    // counter's.
    addTargetProduct(pointOfSale(), 10000, QStringLiteral("A1"));
    addTargetProduct(pointOfSale(), 10004, QStringLiteral("A2"));
    addTargetProduct(counter(), 10000, QStringLiteral("A1"));
    addTargetProduct(counter(), 10005, QStringLiteral("C9"));
    // The 10% order discount gives each item's net price as preco × 0.9. For example, 12.9 gives
    // 11.61 and 8.5 gives 7.65.
    changeOrder(QStringLiteral("P0001"), {{QStringLiteral("DescontoPer"), 10.0}});
    // Each repeat is 39 characters, so the name is 156 characters long. That is longer than NOME's
    // 100 and DESCRICAO_PDV's 30 but shorter than 250, so DESCRICAO keeps the whole string. The
    // accented letters make the UTF-8 byte count larger than the character count.
    const QString longName = QString::fromUtf8("Calça Jeans Índigo Açúcar Pêssego Maçã ").repeated(4);
    struct Case {
        int chave2;
        const char* code;
        const char* unit;
        QVariant barCode;
        const char* st;
        double icms;
        double preco;
        double netPrice;
        QVariant scale;
        const char* counterGtin;
        const char* ecf;
        qint64 unitId;
    };
    // Worked cases: the 17-digit bar code of 902 becomes a 14-digit counter GTIN while the point
    // of sale keeps it whole. "Peça" and "PC" both lead to unit 3. ST "0102" gives CST "010". The
    // scale code is expected only for AB12 (12), 77 (77) and XY-9 (9).
    const Case cases[] = {
        {901, "AB12", "PC", QVariant(), "000", 17.5, 12.9, 11.61, 12, "AB12", "17.5", 3},
        {902, "ABC", "Peça", QStringLiteral("78912345678901234"), "060", 18, 8.5, 7.65, QVariant(),
         "78912345678901", "FF", 3},
        {903, "ABC1234", "CX", QStringLiteral("7894900011517"), "500", 0, 4.1, 3.69, QVariant(),
         "7894900011517", "FF", 2},
        {904, "77", "KG", QVariant(), "040", 0, 30.0, 27.0, 77, "77", "NN", 4},
        {905, "XY-9", "UN", QVariant(), "0102", 18, 2.2, 1.98, 9, "XY-9", "18", 1},
    };
    // Every case gets one item of quantity 1 with its own ICMS and an IPI of 5.0. Only 901 gets
    // the long description.
    for (const Case& c : cases) {
        const QString code = QString::fromUtf8(c.code);
        addProduct(code, {{QStringLiteral("Unidade"), QString::fromUtf8(c.unit)},
                          {QStringLiteral("CodigoBarras"), c.barCode},
                          {QStringLiteral("ST"), QString::fromLatin1(c.st)},
                          {QStringLiteral("Descricao"),
                           c.chave2 == 901 ? longName : QString(QStringLiteral("Peça ") + code)}});
        addItem(c.chave2, QStringLiteral("P0001"), code, 1, c.preco, at(9, 1),
                {{QStringLiteral("ICMS"), c.icms}, {QStringLiteral("IPI"), 5.0}});
    }

    runPresales();

    // Collects each new ID to check afterwards that the five are distinct and are exactly 10006 to
    // 10010.
    QSet<qint64> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromUtf8(c.code);
        const std::optional<store::Record> made = productIn(counter(), code);
        const std::optional<store::Record> till = productIn(pointOfSale(), code);
        ASSERT_TRUE(made);
        ASSERT_TRUE(till);
        const qint64 id = made->integer(QStringLiteral("ID"));
        ids << id;
        EXPECT_EQ(till->integer(QStringLiteral("ID")), id);
        EXPECT_EQ(line(c.chave2)->integer(QStringLiteral("ID_PRODUTO")), id);
        EXPECT_EQ(made->text(QStringLiteral("GTIN")), QString::fromLatin1(c.counterGtin));
        // The point of sale gets the full bar code, or the product code when there is none.
        EXPECT_EQ(till->text(QStringLiteral("GTIN")), c.barCode.isNull() ? code : c.barCode.toString());
        // The counter's row and the point of sale's row must carry the same derived values.
        for (const store::Record& row : {*made, *till}) {
            EXPECT_NEAR(row.number(QStringLiteral("VALOR_VENDA")), c.netPrice, 1e-9);
            EXPECT_EQ(row.value(QStringLiteral("CODIGO_BALANCA")).isNull(), c.scale.isNull());
            EXPECT_EQ(row.integer(QStringLiteral("CODIGO_BALANCA")), c.scale.toLongLong());
            EXPECT_EQ(row.text(QStringLiteral("ECF_ICMS_ST")), QString::fromLatin1(c.ecf));
            EXPECT_EQ(row.integer(QStringLiteral("ID_UNIDADE_PRODUTO")), c.unitId);
            EXPECT_EQ(row.text(QStringLiteral("CST")), QString::fromLatin1(c.st).left(3));
            EXPECT_NEAR(row.number(QStringLiteral("TAXA_ICMS")), c.icms, 1e-9);
        }
        EXPECT_TRUE(till->isNull(QStringLiteral("SincronizacaoDorvak")));
        // IMPOSTO is the net price times the default Transparencia of 31.45%. For AB12 that is
        // 11.61 × 31.45 / 100 = 3.651345.
        EXPECT_NEAR(till->number(QStringLiteral("IMPOSTO")), c.netPrice * 31.45 / 100, 1e-9);
    }
    // Seven rows in each table: the five new products plus the two each target already held.
    EXPECT_EQ(ids, (QSet<qint64>{10006, 10007, 10008, 10009, 10010}));
    EXPECT_EQ(count(pointOfSale(), QStringLiteral("Produto")), 7);
    EXPECT_EQ(count(counter(), QStringLiteral("Produto")), 7);

    // AB12 is the one whose name gets cut. ESTOQUE_MIN and ESTOQUE_MAX come from Minimo and
    // Maximo, and TAXA_IPI comes from the item's 5.0 rather than the product's 0.0.
    const store::Record made = *productIn(counter(), QStringLiteral("AB12"));
    const store::Record till = *productIn(pointOfSale(), QStringLiteral("AB12"));
    for (const store::Record& row : {made, till}) {
        EXPECT_EQ(row.text(QStringLiteral("NOME")), longName.left(100));
        EXPECT_EQ(row.text(QStringLiteral("DESCRICAO")), longName.left(250));
        EXPECT_EQ(row.text(QStringLiteral("DESCRICAO_PDV")), longName.left(30));
        EXPECT_EQ(row.text(QStringLiteral("CODIGO_INTERNO")), QStringLiteral("AB12"));
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("ESTOQUE_MIN")), 1.5);
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("ESTOQUE_MAX")), 24.0);
        EXPECT_EQ(row.text(QStringLiteral("IAT")), QStringLiteral("T"));
        EXPECT_EQ(row.text(QStringLiteral("IPPT")), QStringLiteral("T"));
        EXPECT_EQ(row.text(QStringLiteral("NCM")), QStringLiteral("61091000"));
        EXPECT_EQ(row.text(QStringLiteral("TIPO_ITEM_SPED")), QStringLiteral("04"));
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("TAXA_IPI")), 5.0);
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("TAXA_ISSQN")), 2.0);
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("TAXA_PIS")), 0.65);
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("TAXA_COFINS")), 3.0);
        EXPECT_EQ(row.text(QStringLiteral("PAF_P_ST")), QStringLiteral("F"));
        EXPECT_TRUE(row.isNull(QStringLiteral("QTD_ESTOQUE")));
    }
    // The pre-sale line's product name is cut to 100 characters as well.
    EXPECT_EQ(line(901)->text(QStringLiteral("NOME_PRODUTO")), longName.left(100));
}

// On empty product tables the first ID is 10000; with installation 521 the
// point of sale's tax stays empty.
TEST_P(PresaleProductsTest, TheFirstProductIs10000AndInstallation521KeepsNoTax) {
    // Both Produto tables are empty here, so the expected first ID is 10000 in each.
    NFECF = 521;
    addProduct(QStringLiteral("NEW1"));
    addItem(901, QStringLiteral("P0001"), QStringLiteral("NEW1"), 2, 7.35, at(9, 1));

    runPresales();

    EXPECT_EQ(productIn(counter(), QStringLiteral("NEW1"))->integer(QStringLiteral("ID")), 10000);
    const store::Record till = *productIn(pointOfSale(), QStringLiteral("NEW1"));
    EXPECT_EQ(till.integer(QStringLiteral("ID")), 10000);
    EXPECT_TRUE(till.isNull(QStringLiteral("IMPOSTO")));
    EXPECT_EQ(line(901)->integer(QStringLiteral("ID_PRODUTO")), 10000);
}

// A product the point of sale holds while the counter lacks it reaches the
// counter under the point of sale's ID, and the point-of-sale row is left
// alone; when the counter uses that ID for another product, the product's
// items are left out and named, and the others are written.
TEST_P(PresaleProductsTest, AProductTheTillHoldsKeepsItsIdOrIsLeftOut) {
    // T55 exists only in the point of sale, at 10020. T66 is at 10030 in the point of sale, but
    // the counter already uses 10030 for Q77, which causes the clash. CAM01 is known at 10001 in
    // both targets.
    addTargetProduct(pointOfSale(), 10020, QStringLiteral("T55"));
    addTargetProduct(pointOfSale(), 10030, QStringLiteral("T66"));
    addTargetProduct(counter(), 10030, QStringLiteral("Q77"));
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    addProduct(QStringLiteral("T55"));
    addProduct(QStringLiteral("T66"));
    addItem(951, QStringLiteral("P0001"), QStringLiteral("T55"), 1, 12.35, at(9, 1));
    addItem(952, QStringLiteral("P0001"), QStringLiteral("T66"), 1, 6.15, at(9, 1));
    addItem(953, QStringLiteral("P0001"), QStringLiteral("CAM01"), 1, 4.45, at(9, 1));
    // Taken before the run to prove the step leaves the point of sale's Produto table untouched.
    const QStringList tillBefore = snapshot(pointOfSale(), QStringLiteral("Produto"));

    const QString message = runPresalesLeavingOut();

    EXPECT_TRUE(message.contains(QStringLiteral("T66"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("T55"))) << message.toStdString();
    EXPECT_EQ(snapshot(pointOfSale(), QStringLiteral("Produto")), tillBefore);
    ASSERT_TRUE(productIn(counter(), QStringLiteral("T55")));
    EXPECT_EQ(productIn(counter(), QStringLiteral("T55"))->integer(QStringLiteral("ID")), 10020);
    EXPECT_FALSE(productIn(counter(), QStringLiteral("T66")));
    // Item 952 (T66) is left out, while 951 and 953 are written.
    EXPECT_EQ(lineKeys(), (QList<qint64>{951, 953}));
    EXPECT_EQ(line(951)->integer(QStringLiteral("ID_PRODUTO")), 10020);
}

// An item left out for its product's ID is reported at every run until the
// clash is mended at the counter, then written under the point of sale's ID.
TEST_P(PresaleProductsTest, AnItemLeftOutForAnIdClashIsWrittenOnceTheClashIsMended) {
    // The same ID clash at 10030, with only one item that can be written (953).
    addTargetProduct(pointOfSale(), 10030, QStringLiteral("T66"));
    addTargetProduct(counter(), 10030, QStringLiteral("Q77"));
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    addProduct(QStringLiteral("T66"));
    addItem(952, QStringLiteral("P0001"), QStringLiteral("T66"), 1, 6.15, at(9, 1));
    addItem(953, QStringLiteral("P0001"), QStringLiteral("CAM01"), 1, 4.45, at(9, 2));

    // Two runs at different clock times must both report T66 and must both leave only 953 written.
    for (const QDateTime& clockAt : {at(10, 30, 15), at(10, 30, 45)}) {
        SCOPED_TRACE(clockAt.toString(Qt::ISODate).toStdString());
        clock.set(clockAt);
        const QString message = runPresalesLeavingOut();
        EXPECT_TRUE(message.contains(QStringLiteral("T66"))) << message.toStdString();
        EXPECT_EQ(lineKeys(), (QList<qint64>{953}));
    }

    // Removing Q77 frees ID 10030 at the counter, which ends the clash.
    run(counter(), QStringLiteral("DELETE FROM Produto WHERE CODIGO_INTERNO = 'Q77'"));
    clock.set(at(10, 31, 15));
    // Now nothing is left out, and item 952 is written under the point of sale's ID 10030.
    EXPECT_NO_THROW(runPresales());
    EXPECT_EQ(lineKeys(), (QList<qint64>{952, 953}));
    ASSERT_TRUE(line(952));
    EXPECT_EQ(line(952)->integer(QStringLiteral("ID_PRODUTO")), 10030);
    ASSERT_TRUE(productIn(counter(), QStringLiteral("T66")));
    EXPECT_EQ(productIn(counter(), QStringLiteral("T66"))->integer(QStringLiteral("ID")), 10030);
}

// Runs each test of this suite once for each back-office engine.
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(PresaleProductsTest);

}  // namespace
}  // namespace zelvar::presale::testing

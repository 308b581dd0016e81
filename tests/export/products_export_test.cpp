// The products step against every engine: what reaches the point of sale
// and the counter, the selection, and what a run with nothing to do costs.
#include "products_fixture.h"

namespace zelvar::exporting::testing {
namespace {

const QString kPlainStatus = QStringLiteral("000");

// The class adds nothing to ProductsTest. Its cases run once for each back office through the
// instantiation at the end of the file.
class ProductsExportTest : public ProductsTest {};

// Of the seven products only four qualify. OFF (Tabela "F"), OLD (Inativo "T") and ZERO (price 0)
// are never copied. IDs follow code order rather than the order of adding or of stamps: A1 gets
// 10000 although C3 was added first.
TEST_P(ProductsExportTest, FirstRunCopiesEveryEligibleProductUnderIdsFrom10000InCodeOrder) {
    addProduct(QStringLiteral("C3"), {{QStringLiteral("Sincronizacao"), at(8)}});
    addProduct(QStringLiteral("A1"), {{QStringLiteral("Sincronizacao"), at(10)}});
    addProduct(QStringLiteral("B2"), {{QStringLiteral("Sincronizacao"), at(9)}});
    addProduct(QStringLiteral("D4"), {{QStringLiteral("Sincronizacao"), QVariant()}});  // stamped by the run
    addProduct(QStringLiteral("OFF"), {{QStringLiteral("Tabela"), QStringLiteral("F")}});
    addProduct(QStringLiteral("OLD"), {{QStringLiteral("Inativo"), QStringLiteral("T")}});
    addProduct(QStringLiteral("ZERO"), {{QStringLiteral("Preco_Tabela"), 0.0}});

    runProducts();

    // Both targets must hold the same four IDs, because the counter takes the IDs given at the
    // point of sale.
    const QList<std::pair<QString, qint64>> expected{{QStringLiteral("A1"), 10000},
                                                     {QStringLiteral("B2"), 10001},
                                                     {QStringLiteral("C3"), 10002},
                                                     {QStringLiteral("D4"), 10003}};
    for (store::Connection* target : {&pointOfSale(), &counter()}) {
        SCOPED_TRACE(target->databaseName().toStdString());
        EXPECT_EQ(scalar(*target, QStringLiteral("SELECT COUNT(*) FROM Produto")).toInt(), 4);
        for (const auto& [code, id] : expected)
            EXPECT_EQ(idIn(*target, code), id) << code.toStdString();
    }
    // D4 went in without a stamp, and the run wrote at(9) into its back-office row.
    EXPECT_EQ(
        store::asDateTime(scalar(
            backOffice(), QStringLiteral("SELECT Sincronizacao FROM Cad_Produtos WHERE Produto = 'D4'"))),
        at(9));
    // Stamped in this run's own second: its copy carries the second before,
    // so that a change later in that second still leaves at the next run.
    EXPECT_EQ(pointOfSaleProduct(QStringLiteral("D4")).dateTime(QStringLiteral("SincronizacaoDorvak")),
              at(8, 59, 59));
}

// The loop runs once per route. P2 gets 10001 because P1 already holds 10000 from the first pass,
// and the rows must come out the same over either route.
TEST_P(ProductsExportTest, NewProductTakesItsDerivedValuesInBothTargetsOverEitherRoute) {
    const QString description = QStringLiteral("Blusa \"Verão\" d'água \\ `gola` `V` com acabamento de luxo");
    const struct {
        CounterRoute route;
        const char* code;
        qint64 id;
    } routes[] = {{CounterRoute::Automatic, "P1", 10000}, {CounterRoute::OwnConnection, "P2", 10001}};
    for (const auto& r : routes) {
        SCOPED_TRACE(r.code);
        const QString code = QString::fromLatin1(r.code);
        // The stamp's second is derived from the ID: 30 for P1 and 31 for P2. This keeps P2 newer
        // than the point of sale's newest stamp after the first pass, so the second run selects
        // it.
        addProduct(code, {{QStringLiteral("Descricao"), description},
                          {QStringLiteral("CodigoBarras"), QStringLiteral("7891234567890123456")},
                          {QStringLiteral("Unidade"), QStringLiteral("PC")},
                          {QStringLiteral("IPI"), 5.0},
                          {QStringLiteral("ISS"), 2.0},
                          {QStringLiteral("AliquotaICMS"), 2},
                          {QStringLiteral("Sincronizacao"), at(8, 15, static_cast<int>(r.id - 9970))}});
        runProducts(0, r.route);

        // These are the values both targets share. CODIGO_BALANCA is the code's digits ("P1" gives
        // 1), unit "PC" maps to 3 and choice 2 gives rate 12 and code "12". The description keeps
        // its quotes because the row is inserted. The remaining constants come from the fixture's
        // product defaults, and stock stays null.
        const QList<std::pair<const char*, QVariant>> shared{
            {"ID", r.id},
            {"CODIGO_INTERNO", code},
            {"CODIGO_BALANCA", code.mid(1).toInt()},
            {"ID_UNIDADE_PRODUTO", 3},
            {"NOME", description},
            {"DESCRICAO", description},
            {"DESCRICAO_PDV", description.left(30)},
            {"VALOR_VENDA", 10.0},
            {"ESTOQUE_MIN", 1.0},
            {"ESTOQUE_MAX", 20.0},
            {"IAT", QStringLiteral("T")},
            {"IPPT", QStringLiteral("T")},
            {"NCM", QStringLiteral("61091000")},
            {"TIPO_ITEM_SPED", QStringLiteral("04")},
            {"TAXA_IPI", 5.0},
            {"TAXA_ISSQN", 2.0},
            {"TAXA_PIS", 0.65},
            {"TAXA_COFINS", 3.0},
            {"TAXA_ICMS", 12.0},
            {"CST", QStringLiteral("000")},
            {"PAF_P_ST", QStringLiteral("F")},
            {"ECF_ICMS_ST", QStringLiteral("12")},
            {"QTD_ESTOQUE", QVariant()},
        };
        const store::Record pos = pointOfSaleProduct(code);
        const store::Record bal = counterProduct(code);
        // A null expectation demands a null column. Texts are compared as text and everything else
        // as a number, so each engine's numeric column types compare alike.
        for (const auto& [column, value] : shared) {
            SCOPED_TRACE(column);
            for (const store::Record* row : {&pos, &bal}) {
                const QVariant stored = row->value(QString::fromLatin1(column));
                if (value.isNull()) {
                    EXPECT_TRUE(stored.isNull());
                } else if (value.typeId() == QMetaType::QString) {
                    EXPECT_EQ(store::asText(stored), value.toString());
                } else {
                    EXPECT_DOUBLE_EQ(store::asNumber(stored), value.toDouble());
                }
            }
        }
        // The 19-character barcode fits whole at the point of sale but is cut to 14 characters for
        // the counter.
        EXPECT_EQ(pos.text(QStringLiteral("GTIN")), QStringLiteral("7891234567890123456"));
        EXPECT_EQ(bal.text(QStringLiteral("GTIN")), QStringLiteral("78912345678901"));
        EXPECT_DOUBLE_EQ(pos.number(QStringLiteral("IMPOSTO")), 3.0);  // 10 x 30%
        // The stamp lies before the run's own second, so it is copied unchanged.
        EXPECT_EQ(pos.dateTime(QStringLiteral("SincronizacaoDorvak")),
                  at(8, 15, static_cast<int>(r.id - 9970)));
    }
}

// On insert the description keeps its quotes. A later rewrite of the same row stores it cleaned.
TEST_P(ProductsExportTest, QuotesStayInAnInsertedRowAndGoFromARewrittenOne) {
    const QString description = QStringLiteral("Saia \"midi\" d'Ávila \\ `a` `b` `c`");
    addProduct(QStringLiteral("Q1"), {{QStringLiteral("Descricao"), description}});
    runProducts();
    EXPECT_EQ(pointOfSaleProduct(QStringLiteral("Q1")).text(QStringLiteral("NOME")), description);

    // Only the stamp changes. That alone makes the next run select Q1 and rewrite it.
    changeProduct(QStringLiteral("Q1"), {{QStringLiteral("Sincronizacao"), at(8, 5)}});
    runProducts();

    // Every double quote, single quote and backslash goes; of the backquotes
    // only the first.
    const QString cleaned = QStringLiteral("Saia midi dÁvila  a` `b` `c`");
    for (const store::Record& row :
         {pointOfSaleProduct(QStringLiteral("Q1")), counterProduct(QStringLiteral("Q1"))}) {
        EXPECT_EQ(row.text(QStringLiteral("NOME")), cleaned);
        EXPECT_EQ(row.text(QStringLiteral("DESCRICAO")), cleaned);
        // The 30-character cut is taken after cleaning, not from the raw description.
        EXPECT_EQ(row.text(QStringLiteral("DESCRICAO_PDV")), cleaned.left(30));
    }
}

struct PriceCase {
    const char* name;
    const char* promocao;
    std::int32_t installation;
    double price;
    // A null value means IMPOSTO must stay null.
    QVariant taxAmount;  // null: IMPOSTO not written
};

// IMPOSTO is 30% of the sale price: 10 gives 3.0 and 8 gives 2.4. Installation 521 still applies
// the promotion but leaves IMPOSTO unwritten.
TEST_P(ProductsExportTest, SalePriceFollowsThePromotionExceptIn203AndTaxAmountIsLeftOutIn521) {
    const PriceCase cases[] = {
        {"table price", "F", 0, 10.0, 3.0},
        {"promotion", "T", 0, 8.0, 2.4},
        {"promotion in 203", "T", 203, 10.0, 3.0},
        {"promotion in 521", "T", 521, 8.0, QVariant()},
    };
    // Each case adds a product stamped one minute later than the last, so each run selects only
    // the new product.
    int minute = 0;
    for (const PriceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("PR%1").arg(++minute);
        addProduct(code, {{QStringLiteral("Promocao"), QString::fromLatin1(c.promocao)},
                          {QStringLiteral("Sincronizacao"), at(8, minute)}});
        // The installation is set before each run, and each case's product is written under its
        // own installation.
        NFECF = c.installation;
        runProducts();
        EXPECT_DOUBLE_EQ(pointOfSaleProduct(code).number(QStringLiteral("VALOR_VENDA")), c.price);
        EXPECT_DOUBLE_EQ(counterProduct(code).number(QStringLiteral("VALOR_VENDA")), c.price);
        const QVariant imposto = pointOfSaleProduct(code).value(QStringLiteral("IMPOSTO"));
        // Nullness is checked first, so a value in a column that should stay empty fails here.
        EXPECT_EQ(imposto.isNull(), c.taxAmount.isNull());
        if (!c.taxAmount.isNull()) {
            // The expected amounts are 30% of the sale price, and the computed product may not
            // match to the last bit, hence EXPECT_NEAR.
            EXPECT_NEAR(store::asNumber(imposto), c.taxAmount.toDouble(), 1e-9);
        }
    }
}

// In 521 a rewrite sets the new price, 50, but keeps IMPOSTO at the 3.0 written for the old price
// of 10. Back in installation 0 the same row gets 50 × 30% = 15.
TEST_P(ProductsExportTest, RewriteIn521LeavesTheTaxAmountAsItWas) {
    addProduct(QStringLiteral("R1"));
    runProducts();
    changeProduct(QStringLiteral("R1"),
                  {{QStringLiteral("Preco_Tabela"), 50.0}, {QStringLiteral("Sincronizacao"), at(8, 30)}});
    NFECF = 521;
    runProducts();
    const store::Record row = pointOfSaleProduct(QStringLiteral("R1"));
    EXPECT_DOUBLE_EQ(row.number(QStringLiteral("VALOR_VENDA")), 50.0);
    EXPECT_DOUBLE_EQ(row.number(QStringLiteral("IMPOSTO")), 3.0);

    // Only the stamp moves forward, which is enough for the next run to select R1 again.
    changeProduct(QStringLiteral("R1"), {{QStringLiteral("Sincronizacao"), at(8, 40)}});
    NFECF = 0;
    runProducts();
    EXPECT_DOUBLE_EQ(pointOfSaleProduct(QStringLiteral("R1")).number(QStringLiteral("IMPOSTO")), 15.0);
}

struct FiscalCase {
    const char* name;
    const char* st;
    QVariant aliquotaIcms;
    const char* code;  // ECF_ICMS_ST
    double rate;       // TAXA_ICMS
    const char* cst;
};

// "060" and "500" always give "FF", yet TAXA_ICMS still takes the rate of the chosen number (1
// gives 18, 2 gives 12). "0601" shows its rate but is stored as CST "060". Choice 5, which does
// not exist, and a missing choice both give 0 and "NN".
TEST_P(ProductsExportTest, SubstitutionCodeRateAndCstFollowTheTaxSituation) {
    const FiscalCase cases[] = {
        {"060 whatever the rate", "060", 1, "FF", 18.0, "060"},
        {"500 whatever the rate", "500", 2, "FF", 12.0, "500"},
        {"0601 is not exactly 060", "0601", 1, "18", 18.0, "060"},
        {"rate choice 0", "000", 0, "NN", 0.0, "000"},
        {"rate choice 5 does not exist", "000", 5, "NN", 0.0, "000"},
        {"no rate choice", "020", QVariant(), "NN", 0.0, "020"},
        {"rate choice 1", "020", 1, "18", 18.0, "020"},
        {"rate choice 4", "040", 4, "25", 25.0, "040"},
    };
    int n = 0;
    // All products are added before a single run. F1, F2 and so on follow the order of the cases.
    for (const FiscalCase& c : cases)
        addProduct(QStringLiteral("F%1").arg(++n), {{QStringLiteral("ST"), QString::fromLatin1(c.st)},
                                                    {QStringLiteral("AliquotaICMS"), c.aliquotaIcms}});
    runProducts();
    // n is reset so that the same codes are rebuilt in the same order.
    n = 0;
    for (const FiscalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("F%1").arg(++n);
        for (const store::Record& row : {pointOfSaleProduct(code), counterProduct(code)}) {
            EXPECT_EQ(row.text(QStringLiteral("ECF_ICMS_ST")), QString::fromLatin1(c.code));
            EXPECT_DOUBLE_EQ(row.number(QStringLiteral("TAXA_ICMS")), c.rate);
            EXPECT_EQ(row.text(QStringLiteral("CST")), QString::fromLatin1(c.cst));
        }
    }
}

struct CodeCase {
    const char* name;
    const char* code;
    QVariant unit;
    qint64 unitId;
    QVariant scaleCode;  // null: CODIGO_BALANCA left empty
};

// Among the units, "UN" by name gives 1, "Peça" by description gives 3 and "KG" gives 4. An
// unknown unit, no unit or a different case ("un") falls back to 2. The scale code follows the
// digit rule: "000045" gives 45, while seven characters or a comma between digits leave it null.
TEST_P(ProductsExportTest, UnitAndScaleCodeComeFromTheUnitTableAndTheCode) {
    const CodeCase cases[] = {
        {"unit by name, letters and digits", "AB12", QStringLiteral("UN"), 1, 12},
        {"unit by description, letters only", "ABC", QStringLiteral("Peça"), 3, QVariant()},
        {"unknown unit, seven characters", "1234567", QStringLiteral("XX"), 2, QVariant()},
        {"no unit, digits broken by a comma", "1,2", QVariant(), 2, QVariant()},
        {"unit by name, leading zeros", "000045", QStringLiteral("KG"), 4, 45},
        {"unit with another case", "7", QStringLiteral("un"), 2, 7},
    };
    for (const CodeCase& c : cases)
        addProduct(QString::fromUtf8(c.code), {{QStringLiteral("Unidade"), c.unit}});
    runProducts();
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const store::Record& row :
             {pointOfSaleProduct(QString::fromUtf8(c.code)), counterProduct(QString::fromUtf8(c.code))}) {
            EXPECT_EQ(row.integer(QStringLiteral("ID_UNIDADE_PRODUTO")), c.unitId);
            const QVariant scale = row.value(QStringLiteral("CODIGO_BALANCA"));
            // An expected null means CODIGO_BALANCA must be empty. Otherwise it must hold exactly
            // the expected integer.
            EXPECT_EQ(scale.isNull(), c.scaleCode.isNull());
            if (!c.scaleCode.isNull()) {
                EXPECT_EQ(store::asInteger(scale), c.scaleCode.toLongLong());
            }
        }
    }
}

// A missing barcode (G1) and an empty one (G2) both fall back to the product code. G3's 20-digit
// barcode stays whole at the point of sale but is cut to 14 for the counter. CF "610910001234"
// gives NCM "61091000", the first eight characters. Each text is cut to its column width: 100, 250
// and 30.
TEST_P(ProductsExportTest, BarCodeFallsBackToTheCodeAndTextsAreCutToEachTargetsWidths) {
    const QString longBarcode = QStringLiteral("78912345678901234567");                // 20
    // 9 leading characters plus 246 copies of "é" make 255 characters, longer than every
    // description column.
    const QString longDescription = QStringLiteral("Ação çãõ ") + QString(246, u'é');  // 255
    addProduct(QStringLiteral("G1"));
    addProduct(QStringLiteral("G2"), {{QStringLiteral("CodigoBarras"), QStringLiteral("")}});
    addProduct(QStringLiteral("G3"), {{QStringLiteral("CodigoBarras"), longBarcode},
                                      {QStringLiteral("CF"), QStringLiteral("610910001234")},
                                      {QStringLiteral("Descricao"), longDescription}});
    // The checks run twice, after the insert and after a rewrite, so both ways of writing cut the
    // texts alike.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "inserted" : "rewritten");
        // at(11) is later than every stamp written so far, so the second run rewrites G3.
        if (run == 1)
            changeProduct(QStringLiteral("G3"), {{QStringLiteral("Sincronizacao"), at(11)}});
        runProducts();
        EXPECT_EQ(pointOfSaleProduct(QStringLiteral("G1")).text(QStringLiteral("GTIN")),
                  QStringLiteral("G1"));
        EXPECT_EQ(counterProduct(QStringLiteral("G2")).text(QStringLiteral("GTIN")), QStringLiteral("G2"));
        const store::Record pos = pointOfSaleProduct(QStringLiteral("G3"));
        const store::Record bal = counterProduct(QStringLiteral("G3"));
        EXPECT_EQ(pos.text(QStringLiteral("GTIN")), longBarcode);
        EXPECT_EQ(bal.text(QStringLiteral("GTIN")), longBarcode.left(14));
        for (const store::Record* row : {&pos, &bal}) {
            EXPECT_EQ(row->text(QStringLiteral("NCM")), QStringLiteral("61091000"));
            EXPECT_EQ(row->text(QStringLiteral("NOME")), longDescription.left(100));
            EXPECT_EQ(row->text(QStringLiteral("DESCRICAO")), longDescription.left(250));
            EXPECT_EQ(row->text(QStringLiteral("DESCRICAO_PDV")), longDescription.left(30));
        }
    }
}

// The first run writes B's stamp, at(9), as the newest. A product is selected only if its stamp is
// strictly later, so EQUAL, stamped at(9), never leaves. LATER leaves and takes the next ID,
// 10002, after A and B.
TEST_P(ProductsExportTest, LaterRunsSelectOnlyProductsStampedAfterTheNewestStampWritten) {
    clock.set(at(9, 0, 30));  // the runs come after the stamps
    addProduct(QStringLiteral("A"), {{QStringLiteral("Sincronizacao"), at(8)}});
    addProduct(QStringLiteral("B"), {{QStringLiteral("Sincronizacao"), at(9)}});
    runProducts();
    addProduct(QStringLiteral("EQUAL"), {{QStringLiteral("Sincronizacao"), at(9)}});
    addProduct(QStringLiteral("LATER"), {{QStringLiteral("Sincronizacao"), at(9, 0, 1)}});
    changeProduct(QStringLiteral("A"), {{QStringLiteral("Preco_Tabela"), 99.0}});  // stamp unchanged
    runProducts();
    EXPECT_FALSE(productIn(pointOfSale(), QStringLiteral("EQUAL")).has_value());
    EXPECT_FALSE(productIn(counter(), QStringLiteral("EQUAL")).has_value());
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("LATER")), 10002);
    // A's price change carried no new stamp, so the point of sale keeps the old price of 10.
    EXPECT_DOUBLE_EQ(pointOfSaleProduct(QStringLiteral("A")).number(QStringLiteral("VALOR_VENDA")), 10.0);
}

// After restartProgram, EQUAL is still left out and LATER still selected. The threshold is read
// from the point of sale's rows, not from anything kept across the restart.
TEST_P(ProductsExportTest, TheThresholdIsThePointOfSalesNewestStampWhateverTheProgramRemembers) {
    clock.set(at(9, 0, 30));  // the runs come after the stamps
    addProduct(QStringLiteral("A"), {{QStringLiteral("Sincronizacao"), at(8)}});
    addProduct(QStringLiteral("B"), {{QStringLiteral("Sincronizacao"), at(9)}});
    runProducts();
    restartProgram();
    addProduct(QStringLiteral("EQUAL"), {{QStringLiteral("Sincronizacao"), at(9)}});
    addProduct(QStringLiteral("LATER"), {{QStringLiteral("Sincronizacao"), at(10)}});
    runProducts();
    EXPECT_FALSE(productIn(pointOfSale(), QStringLiteral("EQUAL")).has_value());
    EXPECT_TRUE(productIn(pointOfSale(), QStringLiteral("LATER")).has_value());

    // Emptied, the point of sale holds no stamp: every product goes again,
    // found in the counter under its ID.
    run(pointOfSale(), QStringLiteral("DELETE FROM Produto"));
    // B's counter ID is read before the rerun, to show the point of sale takes that ID again
    // rather than a new one.
    const qint64 counterId = idIn(counter(), QStringLiteral("B"));
    runProducts();
    for (const char* code : {"A", "B", "EQUAL", "LATER"})
        EXPECT_TRUE(productIn(pointOfSale(), QString::fromLatin1(code)).has_value()) << code;
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("B")), counterId);
}

// A row for AB12 with ID 77 and odd constants already sits in both targets. The run must update it
// in place (one row each) and must not insert a second row. The ID, unit, scale code, IAT, IPPT,
// TIPO_ITEM_SPED, PAF_P_ST and stock keep their values. The name, price and ECF code are
// rewritten.
TEST_P(ProductsExportTest, RewriteKeepsIdUnitScaleCodeConstantsAndStock) {
    for (store::Connection* target : {&pointOfSale(), &counter()}) {
        QVariantHash row{{QStringLiteral("ID"), 77},
                         {QStringLiteral("ID_UNIDADE_PRODUTO"), 4},
                         {QStringLiteral("CODIGO_INTERNO"), QStringLiteral("AB12")},
                         {QStringLiteral("CODIGO_BALANCA"), 999},
                         {QStringLiteral("NOME"), QStringLiteral("antigo")},
                         {QStringLiteral("IAT"), QStringLiteral("A")},
                         {QStringLiteral("IPPT"), QStringLiteral("P")},
                         {QStringLiteral("TIPO_ITEM_SPED"), QStringLiteral("99")},
                         {QStringLiteral("PAF_P_ST"), QStringLiteral("Z")},
                         {QStringLiteral("QTD_ESTOQUE"), 5.0}};
        // Only the point of sale's row gets a stamp. at(7) is older than the product's stamp,
        // which the run later copies as at(8), so AB12 is selected.
        if (target == &pointOfSale())
            row.insert(QStringLiteral("SincronizacaoDorvak"), at(7));
        insert(*target, QStringLiteral("Produto"), row);
    }
    addProduct(QStringLiteral("AB12"), {{QStringLiteral("Unidade"), QStringLiteral("PC")},
                                        {QStringLiteral("Preco_Tabela"), 25.0},
                                        {QStringLiteral("ST"), QStringLiteral("060")}});
    runProducts();
    for (store::Connection* target : {&pointOfSale(), &counter()}) {
        SCOPED_TRACE(target->databaseName().toStdString());
        EXPECT_EQ(scalar(*target, QStringLiteral("SELECT COUNT(*) FROM Produto")).toInt(), 1);
        const store::Record row = *productIn(*target, QStringLiteral("AB12"));
        EXPECT_EQ(row.integer(QStringLiteral("ID")), 77);
        EXPECT_EQ(row.integer(QStringLiteral("ID_UNIDADE_PRODUTO")), 4);
        EXPECT_EQ(row.integer(QStringLiteral("CODIGO_BALANCA")), 999);
        EXPECT_EQ(row.text(QStringLiteral("IAT")), QStringLiteral("A"));
        EXPECT_EQ(row.text(QStringLiteral("IPPT")), QStringLiteral("P"));
        EXPECT_EQ(row.text(QStringLiteral("TIPO_ITEM_SPED")), QStringLiteral("99"));
        EXPECT_EQ(row.text(QStringLiteral("PAF_P_ST")), QStringLiteral("Z"));
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("QTD_ESTOQUE")), 5.0);
        // "Camiseta AB12" is the description the fixture gives a product by default, replacing the
        // old "antigo".
        EXPECT_EQ(row.text(QStringLiteral("NOME")), QStringLiteral("Camiseta AB12"));
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("VALOR_VENDA")), 25.0);
        EXPECT_EQ(row.text(QStringLiteral("ECF_ICMS_ST")), QStringLiteral("FF"));
    }
    EXPECT_EQ(pointOfSaleProduct(QStringLiteral("AB12")).dateTime(QStringLiteral("SincronizacaoDorvak")),
              at(8));
}

// The twelve stamps spread over three minutes, so several products share a stamp. The second run,
// with the same argument, must leave both tables' snapshots exactly as the first left them.
TEST_P(ProductsExportTest, ASecondRunOverUnchangedDataChangesNothing) {
    for (int i = 0; i < 12; ++i)
        addProduct(QStringLiteral("S%1").arg(i, 2, 10, QChar(u'0')),
                   {{QStringLiteral("Sincronizacao"), at(8, i % 3)}});
    runProducts(4);
    const QStringList pos = snapshot(pointOfSale(), QStringLiteral("Produto"));
    const QStringList bal = snapshot(counter(), QStringLiteral("Produto"));
    ASSERT_EQ(pos.size(), 12);
    runProducts(4);
    EXPECT_EQ(snapshot(pointOfSale(), QStringLiteral("Produto")), pos);
    EXPECT_EQ(snapshot(counter(), QStringLiteral("Produto")), bal);
}

TEST_P(ProductsExportTest, ARunWithNothingChangedSendsAHandfulOfStatementsAndReadsNoProduct) {
    for (int i = 0; i < 5; ++i)
        addProduct(QStringLiteral("N%1").arg(i));
    runProducts();
    // The logs are attached only after the first run, so the count below covers just the run with
    // nothing to do.
    StatementLog backOfficeLog, pointOfSaleLog, counterLog;
    backOfficeLog.attach(backOffice());
    pointOfSaleLog.attach(pointOfSale());
    counterLog.attach(counter());
    runProducts();
    // The state rates, the stamping of unstamped products, the point of
    // sale's newest stamp and the selection of codes, which finds none.
    EXPECT_EQ(backOfficeLog.statements().size() + pointOfSaleLog.statements().size() +
                  counterLog.statements().size(),
              4)
        << (backOfficeLog.statements() + pointOfSaleLog.statements() + counterLog.statements())
               .join(u'\n')
               .toStdString();
    // No full product row is read from the back office, and the counter receives no statement at
    // all.
    EXPECT_EQ(backOfficeLog.count(QStringLiteral("SELECT *")), 0);
    EXPECT_EQ(counterLog.statements().size(), 0);
    EXPECT_EQ(notes.last(), QStringLiteral("nenhum produto alterado"));
}

// Values that tell every column from the others, inserted and then rewritten.
TEST_P(ProductsExportTest, EveryNumericColumnTakesItsOwnValueWhenInsertedAndRewritten) {
    // Every field holds a distinct value, so a column written from another column's value fails
    // its own check.
    struct Numbers {
        double price, minimum, maximum, ipi, iss, pis, cofins, transparencia;
        int aliquota;
        double icms, imposto;
    };
    // IMPOSTO is price × Transparencia / 100. Choice 3 gives ICMS 7 and choice 2 gives 12, per the
    // fixture's state rates.
    const Numbers versions[] = {
        {19.9, 1.25, 37.5, 4.75, 2.125, 0.7625, 3.0125, 13.45, 3, 7.0, 19.9 * 13.45 / 100},
        {21.35, 2.375, 41.625, 5.5, 3.25, 1.0875, 4.6, 17.5, 2, 12.0, 21.35 * 17.5 / 100},
    };
    // minute starts at 0. The first pass inserts NUM, and the second, a minute later, changes it
    // so the run rewrites it.
    int minute = 0;
    for (const Numbers& v : versions) {
        SCOPED_TRACE(minute == 0 ? "inserted" : "rewritten");
        const QVariantHash columns{{QStringLiteral("Preco_Tabela"), v.price},
                                   {QStringLiteral("Minimo"), v.minimum},
                                   {QStringLiteral("Maximo"), v.maximum},
                                   {QStringLiteral("IPI"), v.ipi},
                                   {QStringLiteral("ISS"), v.iss},
                                   {QStringLiteral("PIS"), v.pis},
                                   {QStringLiteral("Cofins"), v.cofins},
                                   {QStringLiteral("Transparencia"), v.transparencia},
                                   {QStringLiteral("AliquotaICMS"), v.aliquota},
                                   {QStringLiteral("Sincronizacao"), at(8, ++minute)}};
        if (minute == 1)
            addProduct(QStringLiteral("NUM"), columns);
        else
            changeProduct(QStringLiteral("NUM"), columns);
        runProducts();
        const QList<std::pair<const char*, double>> expected{
            {"VALOR_VENDA", v.price},  {"ESTOQUE_MIN", v.minimum}, {"ESTOQUE_MAX", v.maximum},
            {"TAXA_IPI", v.ipi},       {"TAXA_ISSQN", v.iss},      {"TAXA_PIS", v.pis},
            {"TAXA_COFINS", v.cofins}, {"TAXA_ICMS", v.icms}};
        const store::Record pos = pointOfSaleProduct(QStringLiteral("NUM"));
        const store::Record bal = counterProduct(QStringLiteral("NUM"));
        for (const auto& [column, value] : expected) {
            SCOPED_TRACE(column);
            EXPECT_DOUBLE_EQ(pos.number(QString::fromLatin1(column)), value);
            EXPECT_DOUBLE_EQ(bal.number(QString::fromLatin1(column)), value);
        }
        // IMPOSTO is compared with a tolerance because the expected value is computed in floating
        // point.
        EXPECT_NEAR(pos.number(QStringLiteral("IMPOSTO")), v.imposto, 1e-9);
        // ECF_ICMS_ST is the rate in numericText form: "7" for the first version and "12" for the
        // second.
        EXPECT_EQ(pos.text(QStringLiteral("ECF_ICMS_ST")), numericText(v.icms));
    }
}

// Texts that tell every text column from the others, inserted and then
// rewritten: a column paired with another's value shows.
TEST_P(ProductsExportTest, EveryTextColumnTakesItsOwnValueWhenInsertedAndRewritten) {
    struct Texts {
        const char* description;
        const char* barcode;
        const char* ncm;
        const char* st;
        int aliquota;
        const char* rateText;
    };
    // Descriptions, barcodes, NCMs and situations all differ between columns and between versions,
    // so a swap or a stale value shows.
    const Texts versions[] = {
        {"Bermuda sarja caqui tamanho 42 com cinto", "7890001112223", "62034200", "020", 1, "18"},
        {"Jaqueta jeans delavê forrada tamanho GG", "7895556667778", "62033300", "040", 2, "12"},
    };
    int minute = 0;
    for (const Texts& v : versions) {
        SCOPED_TRACE(minute == 0 ? "inserted" : "rewritten");
        const QString description = QString::fromUtf8(v.description);
        const QVariantHash columns{{QStringLiteral("Descricao"), description},
                                   {QStringLiteral("CodigoBarras"), QString::fromLatin1(v.barcode)},
                                   {QStringLiteral("CF"), QString::fromLatin1(v.ncm)},
                                   {QStringLiteral("ST"), QString::fromLatin1(v.st)},
                                   {QStringLiteral("AliquotaICMS"), v.aliquota},
                                   {QStringLiteral("Sincronizacao"), at(8, ++minute)}};
        if (minute == 1)
            addProduct(QStringLiteral("TXT"), columns);
        else
            changeProduct(QStringLiteral("TXT"), columns);
        runProducts();
        const QList<std::pair<const char*, QString>> expected{
            {"CODIGO_INTERNO", QStringLiteral("TXT")},
            {"NOME", description},
            {"DESCRICAO", description},
            {"DESCRICAO_PDV", description.left(30)},
            {"GTIN", QString::fromLatin1(v.barcode)},
            {"NCM", QString::fromLatin1(v.ncm)},
            {"CST", QString::fromLatin1(v.st)},
            {"ECF_ICMS_ST", QString::fromLatin1(v.rateText)}};
        const store::Record pos = pointOfSaleProduct(QStringLiteral("TXT"));
        const store::Record bal = counterProduct(QStringLiteral("TXT"));
        for (const auto& [column, value] : expected) {
            SCOPED_TRACE(column);
            EXPECT_EQ(pos.text(QString::fromLatin1(column)), value);
            EXPECT_EQ(bal.text(QString::fromLatin1(column)), value);
        }
    }
}

// In this fixture, state MG has no rates, so choice 3 gives rate 0 and "NN". S2 with "060" still
// gets "FF", with a rate of 0.
TEST_P(ProductsExportTest, AStateWithoutRatesGivesEveryProductTheRate0) {
    run(backOffice(), QStringLiteral("UPDATE Cad_Empresa SET UF = 'MG'"));
    addProduct(QStringLiteral("S1"), {{QStringLiteral("AliquotaICMS"), 3}});
    addProduct(QStringLiteral("S2"),
               {{QStringLiteral("AliquotaICMS"), 1}, {QStringLiteral("ST"), QStringLiteral("060")}});
    runProducts();
    for (const store::Record& row :
         {pointOfSaleProduct(QStringLiteral("S1")), counterProduct(QStringLiteral("S1"))}) {
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("TAXA_ICMS")), 0.0);
        EXPECT_EQ(row.text(QStringLiteral("ECF_ICMS_ST")), QStringLiteral("NN"));
    }
    EXPECT_DOUBLE_EQ(pointOfSaleProduct(QStringLiteral("S2")).number(QStringLiteral("TAXA_ICMS")), 0.0);
    EXPECT_EQ(pointOfSaleProduct(QStringLiteral("S2")).text(QStringLiteral("ECF_ICMS_ST")),
              QStringLiteral("FF"));
}

// An existing row with ID 0 does not start numbering at 1: new products still begin at 10000, in
// code order (N1 before N2). The ZERO row keeps its ID.
TEST_P(ProductsExportTest, ALargestIdOf0NumbersNewProductsFrom10000) {
    insert(pointOfSale(), QStringLiteral("Produto"),
           {{QStringLiteral("ID"), 0},
            {QStringLiteral("ID_UNIDADE_PRODUTO"), 1},
            {QStringLiteral("CODIGO_INTERNO"), QStringLiteral("ZERO")},
            {QStringLiteral("SincronizacaoDorvak"), at(7)}});
    addProduct(QStringLiteral("N2"));
    addProduct(QStringLiteral("N1"));
    runProducts();
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("N1")), 10000);
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("N2")), 10001);
    EXPECT_EQ(idIn(counter(), QStringLiteral("N2")), 10001);
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("ZERO")), 0);
}

// The counter's product table is dropped. With BalcaoAtivo false the run must still complete and
// write the point of sale, which shows the counter's table is never touched.
TEST_P(ProductsExportTest, WithTheCounterNotInUseItsProductTableIsNeitherOpenedNorWritten) {
    run(counter(), QStringLiteral("DROP TABLE Produto"));
    db().BalcaoAtivo = false;
    addProduct(QStringLiteral("A"));
    runProducts();
    EXPECT_EQ(idIn(pointOfSale(), QStringLiteral("A")), 10000);
}

// Every test in this file is registered once for each back office, and each gets its own parameter
// for the fixture.
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(ProductsExportTest);

}  // namespace
}  // namespace zelvar::exporting::testing

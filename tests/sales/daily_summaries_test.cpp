/*
 * Checks the import that copies the point of sale's Sintegra 60M daily summaries and their 60A
 * analytic rows into the back office's PDV60Mestre and PDV60Analitico tables. The DailySummaries
 * fixture seeds printers and source summaries in the paf database and days already held in
 * confeccao. It runs the import against a fixed clock while collecting its messages, then reads
 * both back-office tables as sorted text lines. A table of cases drives one test, and each case is
 * run twice to show that a second import copies and says nothing. Two more tests cover cutting the
 * printer model to 15 characters and a refused analytic row that leaves nothing of its day.
 */
#include "sales/daily_summaries.h"

#include <QDate>
#include <QStringList>
#include <functional>

#include "store/error.h"
#include "support/step_harness.h"

namespace zelvar::sales::testing {
namespace {

using test::insert;
using test::rows;

// Builds a QString from UTF-8, so accented literals such as "Impressão" keep their characters.
QString t(const char* text) {
    return QString::fromUtf8(text);
}

// Lines that read well in a failure.
std::string lines(const QStringList& list) {
    // Joins the list with newlines so that a failing EXPECT_EQ prints one row per line.
    return list.join(u'\n').toStdString();
}

// A Sintegra 60M record of the point of sale; its analytic rows by tax
// situation and value.
struct MasterSpec {
    int id;
    QDate day;
    QString serial;
    // Equipment number; the cases pair 1 and 2 with the printers of those numbers, and 9 with no
    // printer at all.
    int equipment;
    // addMaster stores COO_FINAL as firstCoo + 37, so 1001 shows as the range 1001-1038 in the
    // expected lines.
    int firstCoo;
    // Each pair becomes one Sintegra_60A row; when left empty the master has no analytic rows, as
    // with the 06/05 masters in the cases.
    QList<std::pair<QString, double>> analytic{};
};

// A day and printer the back office already holds, with its analytic rows.
struct HeldSpec {
    QDate day;
    QString serial;
    // Each situation becomes a PDV60Analitico row with TotalizadorParcial 1.5, so a held row reads
    // 1.50 and a copied row reads its source value.
    QStringList situations{};
};

class DailySummaries : public test::StepTest {
public:
    // The clock is fixed for every run, and the databases are made fresh here and again before
    // each case of the table test.
    DailySummaries() : StepTest(QDateTime(QDate(2026, 5, 9), QTime(8, 15, 0))) { freshDatabases(); }

    void addPrinter(int id, int number, const QString& model) {
        insert(db().paf, t("ECF_Impressora"),
               store::Assignments{{t("ID"), id}, {t("NUMERO"), number}, {t("MODELO"), model}});
    }

    // Derives the other 60M columns from the id so each master's line can be told apart: id 7
    // gives CRZ 217, gross sales 1241.57 and grand total 98772.43.
    void addMaster(const MasterSpec& master) {
        insert(db().paf, t("Sintegra_60M"),
               store::Assignments{{t("ID"), master.id},
                                  {t("DATA_EMISSAO"), QDateTime(master.day, QTime(0, 0, 0))},
                                  {t("NUMERO_SERIE_ECF"), master.serial},
                                  {t("NUMERO_EQUIPAMENTO"), master.equipment},
                                  {t("MODELO_DOCUMENTO_FISCAL"), t("2D")},
                                  {t("COO_INICIAL"), master.firstCoo},
                                  {t("COO_FINAL"), master.firstCoo + 37},
                                  {t("CRZ"), master.id + 210},
                                  {t("CRO"), 3},
                                  {t("VALOR_VENDA_BRUTA"), 1234.57 + master.id},
                                  {t("VALOR_GRANDE_TOTAL"), 98765.43 + master.id}});
        // Analytic IDs come from a counter on the fixture, so rows of different masters never
        // share an ID.
        for (const auto& [situation, value] : master.analytic)
            insert(db().paf, t("Sintegra_60A"),
                   store::Assignments{{t("ID"), nextAnalytic_++},
                                      {t("ID_SINTEGRA_60M"), master.id},
                                      {t("SITUACAO_TRIBUTARIA"), situation},
                                      {t("VALOR"), value}});
    }

    void addHeld(const HeldSpec& held) {
        const QDateTime day(held.day, QTime(0, 0, 0));
        // Only date, serial and first COO are set, so a held master reads back with blank
        // equipment, models, last COO and counters and with zero totals: "05/05 00:00 BE0001    1-
        // 0.00 0.00".
        insert(db().confeccao, t("PDV60Mestre"),
               store::Assignments{{t("Emissao"), day}, {t("Serie"), held.serial}, {t("COOInicial"), 1}});
        for (const QString& situation : held.situations)
            insert(db().confeccao, t("PDV60Analitico"),
                   store::Assignments{{t("Emissao"), day},
                                      {t("Serie"), held.serial},
                                      {t("Aliquota"), situation},
                                      {t("TotalizadorParcial"), 1.5}});
    }

    void runImport() {
        // Each message the import reports is appended to messages, in order.
        const auto import =
            dailySummariesImport(db(), clock, [this](const QString& text) { messages << text; });
        // The import comes back as a callable; a fatal assertion here only returns from this
        // helper, so the calling test still runs its checks.
        ASSERT_TRUE(import);
        import();
    }

    // The back office's masters as "dd/MM serial equipment model COO-COO", by day and serial.
    QStringList masters() {
        QStringList result;
        for (const store::Record& row :
             rows(db().confeccao, t("SELECT * FROM PDV60Mestre ORDER BY Emissao, Serie")))
            result << t("%1 %2 %3 %4 %5 %6-%7 %8 %9 %10")
                          .arg(row.dateTime(t("Emissao")).toString(t("dd/MM hh:mm")), row.text(t("Serie")),
                               row.text(t("Equipamento")), row.text(t("ModeloFiscal")),
                               row.text(t("ModeloECF")), row.text(t("COOInicial")), row.text(t("COOFinal")),
                               row.text(t("Reducoes")), QString::number(row.number(t("VendaBruta")), 'f', 2))
                          .arg(QString::number(row.number(t("TotalizadorGeral")), 'f', 2));
        return result;
    }

    // The back office's analytic rows as "dd/MM serial situation value".
    QStringList analytic() {
        QStringList result;
        for (const store::Record& row :
             rows(db().confeccao, t("SELECT * FROM PDV60Analitico ORDER BY Emissao, Serie, Aliquota")))
            result << t("%1 %2 %3 %4")
                          .arg(row.dateTime(t("Emissao")).toString(t("dd/MM")), row.text(t("Serie")),
                               row.text(t("Aliquota")),
                               QString::number(row.number(t("TotalizadorParcial")), 'f', 2));
        return result;
    }

    // Every message reported since the last clear; the table test clears it before each import.
    QStringList messages;

private:
    // Never reset, so the IDs keep growing across all the cases run in one test.
    int nextAnalytic_ = 1;
};

// Days of the source summaries, all before the fixture clock of 9 May.
const QDate may4(2026, 5, 4), may5(2026, 5, 5), may6(2026, 5, 6);

// One scenario: the held back-office rows, the source summaries, and the full expected state of
// both back-office tables.
struct Case {
    const char* name;
    QList<HeldSpec> held;
    QList<MasterSpec> source;
    QStringList masters;   // every master of the back office afterwards
    QStringList analytic;  // every analytic row of the back office afterwards
    QStringList messages;  // their first lines
};

// Printers: number 1 "ECF-IF" model, number 2 with a model of 20 characters.
const QString kLongModel = t("Bematech MP-4000 TH FI");  // 21 characters, the first 15 kept

// In the expected lines, CRZ is the source id plus 210, so 217 to 219 are masters 7 to 9. In the
// second case, a day already held for BE0001 still lets BE0002's master of that day in, while the
// held BE0001 master and its F row at 1.50 stay unchanged. The third case copies only the missing
// 0700 row.
QList<Case> cases() {
    // In the duplicate case, the first 05/05 master (COO 1001) is kept and the second is named by
    // its date, but the analytic rows of both are copied. ZZ0009 matches no printer, so its master
    // is dropped while its 1200 row is copied.
    return {
        {"EmptyBackOfficeTakesEverything",
         {},
         {{7, may4, t("BE0001"), 1, 1001, {{t("1800"), 10.25}, {t("F"), 3.5}}},
          {8, may5, t("BE0002"), 2, 2001, {{t("I"), 7.75}}}},
         {t("04/05 00:00 BE0001 1 2D Impressora Fisc 1001-1038 217 1241.57 98772.43"),
          t("05/05 00:00 BE0002 2 2D Bematech MP-400 2001-2038 218 1242.57 98773.43")},
         {t("04/05 BE0001 1800 10.25"), t("04/05 BE0001 F 3.50"), t("05/05 BE0002 I 7.75")},
         {}},
        {"ALateSecondPrinterOfTheFloorDayIsCopied",
         {{may5, t("BE0001"), {t("F")}}},
         {{7, may5, t("BE0001"), 1, 1001, {{t("F"), 3.5}}},
          {8, may5, t("BE0002"), 2, 2001, {{t("F"), 4.5}}},
          {9, may6, t("BE0001"), 1, 1039, {{t("N"), 6.25}}}},
         {t("05/05 00:00 BE0001    1-  0.00 0.00"),
          t("05/05 00:00 BE0002 2 2D Bematech MP-400 2001-2038 218 1242.57 98773.43"),
          t("06/05 00:00 BE0001 1 2D Impressora Fisc 1039-1076 219 1243.57 98774.43")},
         {t("05/05 BE0001 F 1.50"), t("05/05 BE0002 F 4.50"), t("06/05 BE0001 N 6.25")},
         {}},
        {"NoNewMasterStillCopiesTheMissingAnalyticRows",
         {{may5, t("BE0001"), {t("F")}}},
         {{7, may5, t("BE0001"), 1, 1001, {{t("F"), 3.5}, {t("0700"), 2.25}}}},
         {t("05/05 00:00 BE0001    1-  0.00 0.00")},
         {t("05/05 BE0001 0700 2.25"), t("05/05 BE0001 F 1.50")},
         {}},
        {"ADuplicateMasterIsNamedAndTheOthersCopied",
         {},
         {{7, may5, t("BE0001"), 1, 1001, {{t("F"), 3.5}}},
          {8, may5, t("BE0001"), 1, 3001, {{t("I"), 1.25}}},
          {9, may6, t("BE0001"), 1, 1039, {}}},
         {t("05/05 00:00 BE0001 1 2D Impressora Fisc 1001-1038 217 1241.57 98772.43"),
          t("06/05 00:00 BE0001 1 2D Impressora Fisc 1039-1076 219 1243.57 98774.43")},
         {t("05/05 BE0001 F 3.50"), t("05/05 BE0001 I 1.25")},
         {t("Erro ao importar PDV60Mestre na data de 05/05/2026")}},
        {"AMasterOfAnUnknownPrinterIsLeftOutButNotItsAnalyticRows",
         {},
         {{7, may5, t("ZZ0009"), 9, 1001, {{t("1200"), 8.5}}}, {8, may6, t("BE0001"), 1, 1039, {}}},
         {t("06/05 00:00 BE0001 1 2D Impressora Fisc 1039-1076 218 1242.57 98773.43")},
         {t("05/05 ZZ0009 1200 8.50")},
         {}},
    };
}

TEST_P(DailySummaries, CopiesWhatTheBackOfficeLacks) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh databases, an empty message list and printers 1 and 2, so no
        // case sees another's rows.
        freshDatabases();
        messages.clear();
        addPrinter(1, 1, t("Impressora Fiscal"));
        addPrinter(2, 2, kLongModel);
        for (const HeldSpec& held : c.held)
            addHeld(held);
        for (const MasterSpec& master : c.source)
            addMaster(master);
        runImport();
        EXPECT_EQ(lines(masters()), lines(c.masters));
        EXPECT_EQ(lines(analytic()), lines(c.analytic));
        QStringList firstLines;
        for (const QString& message : messages)
            firstLines << message.section(t("\r\n"), 0, 0);
        EXPECT_EQ(lines(firstLines), lines(c.messages));
        for (const QString& message : messages)
            EXPECT_TRUE(message.contains(t("\r\n")) && !message.endsWith(t("\r\n"))) << message.toStdString();

        // A second start copies nothing and says nothing.
        messages.clear();
        // A rerun on the same source: nothing may change and no message may repeat, not even for
        // the duplicate master still in the source.
        runImport();
        EXPECT_EQ(lines(masters()), lines(c.masters));
        EXPECT_EQ(lines(analytic()), lines(c.analytic));
        EXPECT_TRUE(messages.isEmpty());
    }
}

TEST_P(DailySummaries, AModelIsCutInCharactersAndTheEquipmentIsItsDigits) {
    // Accented model: "Impressão Fisca" is 15 characters, whereas a cut at 15 UTF-8 bytes would
    // stop at "Impressão Fisc".
    addPrinter(2, 2, t("Impressão Fiscal Térmica"));
    // No analytic rows; equipment 2 matches the number of the printer added above.
    addMaster({7, may5, t("BE0002"), 2, 2001});
    runImport();
    const auto row = rows(db().confeccao, t("SELECT Equipamento, ModeloECF FROM PDV60Mestre"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0].text(t("Equipamento")).toStdString(), "2");
    EXPECT_EQ(row[0].text(t("ModeloECF")).toStdString(), "Impressão Fisca");
}

// An analytic row the back office refuses (no tax situation) ends the
// import: the days before it stay copied, nothing of its day does, and once
// mended the next start copies the whole day.
TEST_P(DailySummaries, AFailingAnalyticRowLeavesNothingOfItsDay) {
    if (!test::backOfficeKeepsEmptyTexts(engine()))
        GTEST_SKIP() << "a Paradox table takes a blank key field: no analytic row is refused";
    addPrinter(1, 1, t("Impressora Fiscal"));
    addPrinter(2, 2, kLongModel);
    // Two days: 04/05 with one master, and 05/05 with masters 8 and 9 of two different printers.
    addMaster({7, may4, t("BE0001"), 1, 1001, {{t("F"), 3.5}}});
    addMaster({8, may5, t("BE0001"), 1, 1039, {{t("N"), 6.25}}});
    addMaster({9, may5, t("BE0002"), 2, 2001, {{t("I"), 7.75}}});
    // Nulls the tax situation of master 9's row only, so BE0001's valid 05/05 master and row must
    // be left out along with it.
    rows(db().paf, t("UPDATE Sintegra_60A SET SITUACAO_TRIBUTARIA = NULL WHERE ID_SINTEGRA_60M = 9"));

    // The refusal surfaces as a DbError from the import, after 04/05 has already been copied.
    EXPECT_THROW(runImport(), store::DbError);
    EXPECT_EQ(
        lines(masters()),
        lines(QStringList{t("04/05 00:00 BE0001 1 2D Impressora Fisc 1001-1038 217 1241.57 98772.43")}));
    EXPECT_EQ(lines(analytic()), lines(QStringList{t("04/05 BE0001 F 3.50")}));

    // Mends the row; the next start must copy both 05/05 masters and their rows without copying
    // 04/05 again.
    rows(db().paf, t("UPDATE Sintegra_60A SET SITUACAO_TRIBUTARIA = 'I' WHERE ID_SINTEGRA_60M = 9"));
    runImport();
    EXPECT_EQ(masters().size(), 3);
    EXPECT_EQ(lines(analytic()),
              lines({t("04/05 BE0001 F 3.50"), t("05/05 BE0001 N 6.25"), t("05/05 BE0002 I 7.75")}));
}

// Instantiates the TEST_P tests above; engine() tells each instance which back office it runs on.
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(DailySummaries);

}  // namespace
}  // namespace zelvar::sales::testing

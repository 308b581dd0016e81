// The company step against every engine.
#include "export/company_export.h"

#include "export/stamps.h"
#include "export_fixture.h"

namespace zelvar::exporting::testing {
namespace {

class CompanyExportTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // The run time for every test unless a test moves the clock; a copy written in this run
        // normally carries 10:30:15 in HORA_AT.
        clock.set(at(10, 30, 15));
    }

    void addCompany(const QVariantHash& overrides = {}) {
        // A full back-office company stamped 09:00, with a CNPJ, a postal code and two telephones
        // long enough to show what the step strips or cuts.
        QVariantHash row{
            {QStringLiteral("RazaoSocial"), QStringLiteral("Malharia D'Ávila Ltda")},
            {QStringLiteral("Fantasia"), QStringLiteral("Malhas Ávila")},
            {QStringLiteral("CGC"), QStringLiteral("12.345.678/0001-95")},
            {QStringLiteral("Inscricao"), QStringLiteral("110.042.490.114")},
            {QStringLiteral("InscricaoMunicipal"), QStringLiteral("4.567.890-1")},
            {QStringLiteral("Endereco"), QStringLiteral("Rua das Fiandeiras")},
            {QStringLiteral("Numero"), 1234},
            {QStringLiteral("Bairro"), QStringLiteral("Brás")},
            {QStringLiteral("Cidade"), QStringLiteral("São Paulo")},
            {QStringLiteral("UF"), QStringLiteral("SP")},
            {QStringLiteral("CEP"), QStringLiteral("03012-000")},
            {QStringLiteral("EMail"), QStringLiteral("loja@avila.com.br")},
            {QStringLiteral("Sincronizacao"), at(9)},
            {QStringLiteral("IBGECidade"), QStringLiteral("3550308")},
            {QStringLiteral("Fone"), QStringLiteral("(11)3333-4444")},
            {QStringLiteral("Fax"), QStringLiteral("(11) 3333-4445 ramal 2")},
        };
        // QVariantHash::insert replaces an existing key, so an override of QVariant() turns a
        // default column into null.
        for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
            row.insert(it.key(), it.value());
        insert(backOffice(), QStringLiteral("Cad_Empresa"), row);
    }

    void addPointOfSaleCompany(const QVariant& dataAt, const QVariant& horaAt) {
        // A point-of-sale company under IDs 5 and 7 that the step must keep. The name "antiga"
        // marks a row that was not copied over, and CRT is a column the step must leave alone.
        insert(pointOfSale(), QStringLiteral("ECF_Empresa"),
               {{QStringLiteral("ID"), 5},
                {QStringLiteral("ID_EMPRESA"), 7},
                {QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("antiga")},
                {QStringLiteral("CRT"), QStringLiteral("3")},
                {QStringLiteral("DATA_AT"), dataAt},
                {QStringLiteral("HORA_AT"), horaAt}});
    }

    void runCompany() {
        CompanyExport step;
        runStep(step);
    }

    store::Record pointOfSaleCompany() {
        // value(0) gives an empty record when the table has no rows, so a name check on an empty
        // table reads as empty text instead of failing.
        return rows(pointOfSale(), QStringLiteral("SELECT * FROM ECF_Empresa")).value(0);
    }
    store::Record counterCompany() {
        return rows(counter(), QStringLiteral("SELECT * FROM Empresa")).value(0);
    }
    QString pointOfSaleName() { return pointOfSaleCompany().text(QStringLiteral("RAZAO_SOCIAL")); }
};

TEST_P(CompanyExportTest, EmptyTargetsReceiveTheCompanyUnderId1) {
    addCompany();
    runCompany();

    const store::Record pos = pointOfSaleCompany();
    // With no row in either target, both get ID 1, and ID_EMPRESA is 1 too.
    EXPECT_EQ(pos.integer(QStringLiteral("ID")), 1);
    EXPECT_EQ(pos.integer(QStringLiteral("ID_EMPRESA")), 1);
    EXPECT_EQ(store::asDateTime(pos.value(QStringLiteral("DATA_AT"))),
              QDateTime(QDate(2026, 3, 12), QTime(0, 0)));
    // The back-office stamp of 09:00 is older than the run's second, so HORA_AT holds the run time
    // itself, 10:30:15.
    EXPECT_EQ(pos.text(QStringLiteral("HORA_AT")), QStringLiteral("10:30:15"));
    const store::Record bal = counterCompany();
    EXPECT_EQ(bal.integer(QStringLiteral("ID")), 1);

    // The same value is expected in both targets. CNPJ keeps only digits, while the other texts
    // keep their punctuation and are cut to the column's width: FAX "(11) 3333-4445 ramal 2" keeps
    // its first ten characters, "(11) 3333-".
    const QList<std::pair<const char*, const char*>> expected{
        {"RAZAO_SOCIAL", "Malharia D'Ávila Ltda"},
        {"NOME_FANTASIA", "Malhas Ávila"},
        {"CNPJ", "12345678000195"},
        {"INSCRICAO_ESTADUAL", "110.042.490.114"},
        {"INSCRICAO_MUNICIPAL", "4.567.890-1"},
        {"EMAIL", "loja@avila.com.br"},
        {"LOGRADOURO", "Rua das Fiandeiras"},
        {"NUMERO", "1234"},
        {"CEP", "03012-00"},  // punctuation kept, cut to 8
        {"BAIRRO", "Brás"},
        {"CIDADE", "São Paulo"},
        {"UF", "SP"},
        {"FONE", "(11)3333-4"},  // 13 characters cut to 10
        {"FAX", "(11) 3333-"},
    };
    for (const auto& [column, value] : expected) {
        SCOPED_TRACE(column);
        EXPECT_EQ(pos.text(QString::fromLatin1(column)), QString::fromUtf8(value));
        EXPECT_EQ(bal.text(QString::fromLatin1(column)), QString::fromUtf8(value));
    }
}

// When rows already exist, both are updated in place: the IDs, CRT and CONTATO stay, and only the
// copied columns change.
TEST_P(CompanyExportTest, AnExistingRowKeepsItsIdsAndOtherColumns) {
    addCompany();
    addPointOfSaleCompany(QDate(2026, 3, 1), QStringLiteral("08:00:00"));
    insert(counter(), QStringLiteral("Empresa"),
           {{QStringLiteral("ID"), 9}, {QStringLiteral("CONTATO"), QStringLiteral("Dona Rosa")}});
    runCompany();
    const store::Record pos = pointOfSaleCompany();
    EXPECT_EQ(pos.integer(QStringLiteral("ID")), 5);
    EXPECT_EQ(pos.integer(QStringLiteral("ID_EMPRESA")), 7);
    EXPECT_EQ(pos.text(QStringLiteral("CRT")), QStringLiteral("3"));
    EXPECT_EQ(pos.text(QStringLiteral("RAZAO_SOCIAL")), QStringLiteral("Malharia D'Ávila Ltda"));
    const store::Record bal = counterCompany();
    EXPECT_EQ(bal.integer(QStringLiteral("ID")), 9);
    EXPECT_EQ(bal.text(QStringLiteral("CONTATO")), QStringLiteral("Dona Rosa"));
    EXPECT_EQ(bal.text(QStringLiteral("CNPJ")), QStringLiteral("12345678000195"));
}

struct StampCase {
    const char* name;
    QVariant backOffice;  // Sincronizacao
    QVariant dataAt;
    QVariant horaAt;
    // Whether the point of sale's "antiga" row is replaced and the empty counter gets a row.
    bool copied;
};

TEST_P(CompanyExportTest, TheCompanyIsCopiedWhenTheBackOfficeIsLaterOrThePointOfSaleAtTheFloor) {
    // The copy is made only when the back-office stamp is later than DATA_AT plus HORA_AT, or when
    // the point of sale holds the floor stamp or no DATA_AT. A missing or empty HORA_AT reads as
    // midnight, so 00:00:01 is later and 00:00 is not. An unstamped back office counts as the run
    // time, 10:30:15, which is later than 10:30:14.
    const StampCase cases[] = {
        {"later back office", at(9, 0, 1), QDate(2026, 3, 12), QStringLiteral("09:00:00"), true},
        {"equal stamps", at(9), QDate(2026, 3, 12), QStringLiteral("09:00:00"), false},
        {"earlier back office", at(8), QDate(2026, 3, 12), QStringLiteral("09:00:00"), false},
        {"point of sale at the floor", at(8), QDate(1980, 1, 1), QStringLiteral("00:00:00"), true},
        {"no DATA_AT", at(8), QVariant(), QStringLiteral("23:00:00"), true},
        {"DATA_AT without HORA_AT reads as midnight", at(0, 0, 1), QDate(2026, 3, 12), QVariant(), true},
        {"DATA_AT without HORA_AT, equal", at(0), QDate(2026, 3, 12), QStringLiteral(""), false},
        {"unstamped back office takes the run time", QVariant(), QDate(2026, 3, 12),
         QStringLiteral("10:30:14"), true},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All three tables are emptied, so each case starts alone.
        run(backOffice(), QStringLiteral("DELETE FROM Cad_Empresa"));
        run(pointOfSale(), QStringLiteral("DELETE FROM ECF_Empresa"));
        run(counter(), QStringLiteral("DELETE FROM Empresa"));
        addCompany({{QStringLiteral("Sincronizacao"), c.backOffice}});
        addPointOfSaleCompany(c.dataAt, c.horaAt);
        runCompany();
        EXPECT_EQ(pointOfSaleName() != QStringLiteral("antiga"), c.copied);
        // The counter starts empty in each case and gets a row only when the company is copied.
        EXPECT_EQ(scalar(counter(), QStringLiteral("SELECT COUNT(*) FROM Empresa")).toInt(),
                  c.copied ? 1 : 0);
    }
}

TEST_P(CompanyExportTest, AnUnstampedBackOfficeRowIsStampedWithTheRunTime) {
    addCompany({{QStringLiteral("Sincronizacao"), QVariant()}});
    runCompany();
    // The unstamped back-office row is given the run time, 10:30:15.
    EXPECT_EQ(
        store::asDateTime(scalar(backOffice(), QStringLiteral("SELECT Sincronizacao FROM Cad_Empresa"))),
        at(10, 30, 15));
    // Stamped in the run's own second, the copy carries the second before: the
    // next run copies once more, with the run's time, and the one after that
    // copies nothing.
    EXPECT_EQ(pointOfSaleCompany().text(QStringLiteral("HORA_AT")), QStringLiteral("10:30:14"));
    clock.set(at(10, 30, 45));
    runCompany();
    EXPECT_EQ(pointOfSaleCompany().text(QStringLiteral("HORA_AT")), QStringLiteral("10:30:45"));
    // The marker shows whether the run at 10:31:15 copies: the back-office stamp of 10:30:15 is
    // older than the 10:30:45 copy, so the marker stays.
    run(pointOfSale(), QStringLiteral("UPDATE ECF_Empresa SET RAZAO_SOCIAL = 'marcada'"));
    clock.set(at(10, 31, 15));
    runCompany();
    EXPECT_EQ(pointOfSaleName(), QStringLiteral("marcada"));
}

// Where the back office keeps whole seconds, an edit later in the second of a
// run reads as that second: it is copied at the next run all the same.
TEST_P(CompanyExportTest, AnEditLaterInTheSecondOfARunIsCopiedAtTheNextRun) {
    // The back-office stamp falls in the run's own second, so the first copy is written as
    // 10:30:14.
    addCompany({{QStringLiteral("Sincronizacao"), at(10, 30, 15)}});
    addPointOfSaleCompany(QDate(2026, 3, 12), QStringLiteral("10:00:00"));
    runCompany();
    EXPECT_EQ(pointOfSaleName(), QStringLiteral("Malharia D'Ávila Ltda"));
    // The edit keeps the same whole-second stamp. It is still later than the 10:30:14 copy, so the
    // run at 10:30:45 copies the new name to both targets.
    run(backOffice(), QStringLiteral("UPDATE Cad_Empresa SET Sincronizacao = '2026-03-12 10:30:15', "
                                     "RazaoSocial = 'Malharia Nova Ltda'"));
    clock.set(at(10, 30, 45));
    runCompany();
    EXPECT_EQ(pointOfSaleName(), QStringLiteral("Malharia Nova Ltda"));
    EXPECT_EQ(counterCompany().text(QStringLiteral("RAZAO_SOCIAL")), QStringLiteral("Malharia Nova Ltda"));
}

TEST_P(CompanyExportTest, AFloorStampIsCopiedAtEveryRun) {
    addCompany({{QStringLiteral("Sincronizacao"), at(8)}});
    // The floor stamp counts as never copied, so the run copies even though the back office's
    // 08:00 is older. HORA_AT then takes the run time, 10:30:15.
    addPointOfSaleCompany(QDate(1980, 1, 1), QStringLiteral("00:00:00"));
    runCompany();
    EXPECT_EQ(pointOfSaleName(), QStringLiteral("Malharia D'Ávila Ltda"));
    EXPECT_EQ(pointOfSaleCompany().text(QStringLiteral("HORA_AT")), QStringLiteral("10:30:15"));
}

TEST_P(CompanyExportTest, EmptyNumberIsWrittenAsZeroAndEmptyTextsStayEmpty) {
    // A null Numero becomes "0" in both targets, while a null Fax and a null CGC become null, not
    // empty text.
    addCompany({{QStringLiteral("Numero"), QVariant()},
                {QStringLiteral("Fax"), QVariant()},
                {QStringLiteral("CGC"), QVariant()}});
    runCompany();
    for (const store::Record& row : {pointOfSaleCompany(), counterCompany()}) {
        EXPECT_EQ(row.text(QStringLiteral("NUMERO")), QStringLiteral("0"));
        EXPECT_TRUE(row.isNull(QStringLiteral("FAX")));
        EXPECT_TRUE(row.isNull(QStringLiteral("CNPJ")));
    }
}

TEST_P(CompanyExportTest, WithTheCounterNotInUseItsCompanyTableIsNeitherOpenedNorWritten) {
    // With the counter's Empresa table dropped and BalcaoAtivo off, any statement on that table
    // would fail the run. The point of sale is still written.
    run(counter(), QStringLiteral("DROP TABLE Empresa"));
    db().BalcaoAtivo = false;
    addCompany();
    runCompany();
    EXPECT_EQ(pointOfSaleName(), QStringLiteral("Malharia D'Ávila Ltda"));
}

TEST_P(CompanyExportTest, AnUpToDateCopyLeavesEvenAnEmptyCounterUnwritten) {
    // The 08:00 stamp is older than the 09:00 copy, so nothing is copied and the empty counter
    // gets no row either.
    addCompany({{QStringLiteral("Sincronizacao"), at(8)}});
    addPointOfSaleCompany(QDate(2026, 3, 12), QStringLiteral("09:00:00"));
    runCompany();
    EXPECT_EQ(scalar(counter(), QStringLiteral("SELECT COUNT(*) FROM Empresa")).toInt(), 0);
}

TEST_P(CompanyExportTest, AnEmptyBackOfficeCompanyTableCompletesAndWritesNothing) {
    // With no back-office company, even a point-of-sale row with no DATA_AT is left as "antiga".
    addPointOfSaleCompany(QVariant(), QVariant());
    runCompany();
    EXPECT_EQ(pointOfSaleName(), QStringLiteral("antiga"));
    EXPECT_EQ(scalar(counter(), QStringLiteral("SELECT COUNT(*) FROM Empresa")).toInt(), 0);
}

TEST_P(CompanyExportTest, ASecondRunOverUnchangedDataChangesNothing) {
    addCompany();
    runCompany();
    const QStringList pos = snapshot(pointOfSale(), QStringLiteral("ECF_Empresa"));
    const QStringList bal = snapshot(counter(), QStringLiteral("Empresa"));
    // The 09:00 back-office stamp is older than the 10:30:15 copy, so the run at 11:00 must leave
    // both tables exactly as they were.
    clock.set(at(11));
    runCompany();
    EXPECT_EQ(snapshot(pointOfSale(), QStringLiteral("ECF_Empresa")), pos);
    EXPECT_EQ(snapshot(counter(), QStringLiteral("Empresa")), bal);
}

// A back office that keeps fractions of a second: an edit later in the
// second of the last copy (HORA_AT holds whole seconds) is later all the same.
TEST_P(CompanyExportTest, AnEditLaterInTheSecondOfTheLastCopyIsCopied) {
    // Holds the back-office connection open for the keepsFractions check, which decides whether
    // this test applies to the engine.
    const store::ConnectionUse use(backOffice());
    if (!keepsFractions(backOffice()))
        GTEST_SKIP() << "the back office keeps whole seconds";
    addCompany({{QStringLiteral("Sincronizacao"), at(10, 30, 15)}});
    addPointOfSaleCompany(QDate(2026, 3, 12), QStringLiteral("10:30:15"));
    // 10:30:15.700 is later than HORA_AT's whole second 10:30:15, so the company is copied.
    run(backOffice(), QStringLiteral("UPDATE Cad_Empresa SET Sincronizacao = '2026-03-12 10:30:15.700', "
                                     "RazaoSocial = 'Malharia Nova Ltda'"));
    runCompany();
    EXPECT_EQ(pointOfSaleName(), QStringLiteral("Malharia Nova Ltda"));
    EXPECT_EQ(counterCompany().text(QStringLiteral("RAZAO_SOCIAL")), QStringLiteral("Malharia Nova Ltda"));
}

// The counter is written first: a failure there leaves the point of sale's
// stamp as it was, so the next run copies to both.
TEST_P(CompanyExportTest, ACounterFailureLeavesThePointOfSaleStampForTheNextRun) {
    addCompany({{QStringLiteral("Sincronizacao"), QVariant()}});
    addPointOfSaleCompany(QDate(2026, 3, 1), QStringLiteral("08:00:00"));
    StatementLog log;
    // Every statement on the counter but a SELECT fails, so the step can read the counter but its
    // write fails.
    log.failWhen = [](const QString& sql, int) { return !sql.startsWith(QStringLiteral("SELECT")); };
    log.attach(counter());
    EXPECT_THROW(runCompany(), store::DbError);
    EXPECT_EQ(pointOfSaleName(), QStringLiteral("antiga"));
    // The back-office stamp given by the failed run is kept. At 10:45 it is still later than the
    // point of sale's 08:00, so the next run copies to both.
    EXPECT_FALSE(scalar(backOffice(), QStringLiteral("SELECT Sincronizacao FROM Cad_Empresa")).isNull());

    counter().setStatementHook({});
    clock.set(at(10, 45));
    runCompany();
    EXPECT_EQ(pointOfSaleName(), QStringLiteral("Malharia D'Ávila Ltda"));
    EXPECT_EQ(counterCompany().text(QStringLiteral("RAZAO_SOCIAL")), QStringLiteral("Malharia D'Ávila Ltda"));
}

// Runs each test once for every back-office engine.
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(CompanyExportTest);

}  // namespace
}  // namespace zelvar::exporting::testing

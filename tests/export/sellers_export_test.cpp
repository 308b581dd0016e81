// The sellers step against every engine.
#include "export/sellers_export.h"

#include <algorithm>

#include "staff_fixture.h"

namespace zelvar::exporting::testing {
namespace {

// The stamp a run at 10:30:15 writes: the second before it.
const QDateTime kWritten = at(10, 30, 14);

class SellersExportTest : public StaffExportTest {
protected:
    void runSellers() {
        SellersExport step;
        runStep(step);
    }

    void expectSeller(int id, const QString& code, const QString& employeeName, const QString& login,
                      const QString& celular, double comissao,
                      const QString& senha = QStringLiteral("~~~~")) {
        SCOPED_TRACE(employeeName.toStdString());
        const store::Record e = employee(id);
        EXPECT_EQ(e.text(QStringLiteral("NOME")), employeeName);
        EXPECT_EQ(e.text(QStringLiteral("TELEFONE")), code);
        EXPECT_EQ(e.text(QStringLiteral("CELULAR")), celular);
        EXPECT_DOUBLE_EQ(e.number(QStringLiteral("COMISSAO_VISTA")), comissao);
        EXPECT_EQ(e.text(QStringLiteral("NIVEL_AUTORIZACAO")), QStringLiteral("O"));
        const store::Record o = operatorRow(id);
        EXPECT_EQ(o.integer(QStringLiteral("ID_ECF_FUNCIONARIO")), id);
        EXPECT_EQ(o.text(QStringLiteral("LOGIN")), login);
        EXPECT_EQ(o.text(QStringLiteral("SENHA")), senha);
        EXPECT_EQ(o.dateTime(QStringLiteral("SincronizacaoDorvak")), kWritten);
    }

    // The ID of the seller's employee. New sellers take their IDs in the
    // order the back office gives them, which the selection leaves to it.
    int idOfSeller(const QString& code) {
        return scalar(pointOfSale(),
                      QStringLiteral("SELECT ID FROM ECF_Funcionario WHERE TELEFONE = :Codigo"),
                      {{QStringLiteral("Codigo"), code}})
            .toInt();
    }

    // Three active sellers (one never stamped) and an inactive one.
    void addFourSellers() {
        addSeller(QStringLiteral("01"), QStringLiteral("Zé"),
                  {{QStringLiteral("Comissao"), 2.5},
                   {QStringLiteral("Celular"), QStringLiteral("(11) 99876-5401")}});
        addSeller(QStringLiteral("02"), QStringLiteral("Ana Carolina"),
                  {{QStringLiteral("Sincronizacao"), QVariant()}});
        addSeller(QStringLiteral("03"), QStringLiteral("Vendedora Açaí da Silva"),
                  {{QStringLiteral("Celular"), QVariant()}});
        addSeller(QStringLiteral("04"), QStringLiteral("Inativa"),
                  {{QStringLiteral("Inativo"), QStringLiteral("T")}});
    }
};

// On empty tables each active seller takes one ID from 1 for its employee
// and its operator; the login keeps 20 characters of name and suffix.
TEST_P(SellersExportTest, NewSellersBecomeEmployeesAndOperatorsUnderOneId) {
    addFourSellers();
    runSellers();

    struct Case {
        const char* code;
        const char* employeeName;
        const char* login;
        const char* celular;
        double comissao;
    };
    const Case cases[] = {
        {"01", "Zé(ven)", "Zé(vendedor)", "(11) 99876", 2.5},
        {"02", "Ana Carolina(ven)", "Ana Carolina(vendedo", "98877-6655", 3.75},
        {"03", "Vendedora Açaí da Silva(ven)", "Vendedora Açaí da Si", "", 3.75},
    };
    QList<int> ids;
    for (const Case& c : cases) {
        ids << idOfSeller(QString::fromUtf8(c.code));
        expectSeller(ids.last(), QString::fromUtf8(c.code), QString::fromUtf8(c.employeeName),
                     QString::fromUtf8(c.login), QString::fromUtf8(c.celular), c.comissao);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{1, 2, 3}));
    EXPECT_EQ(employees().size(), 3);
    EXPECT_EQ(operators().size(), 3);
    EXPECT_TRUE(counterUsers().isEmpty());
    EXPECT_EQ(
        scalar(backOffice(), QStringLiteral("SELECT Sincronizacao FROM Cad_Vendedor WHERE Vendedor = '02'"))
            .toDateTime(),
        kWritten);
}

// A new seller's ID is free in both tables, whichever holds the larger one.
TEST_P(SellersExportTest, ANewSellerTakesAnIdFreeInBothTables) {
    addEmployee(2, QStringLiteral("Caixa"), QStringLiteral("123"));
    addOperator(3, 2, QStringLiteral("caixa"), at(7));
    addOperator(9, 2, QStringLiteral("caixa 2"), at(7));
    addSeller(QStringLiteral("05"), QStringLiteral("Rita"));

    runSellers();

    expectSeller(10, QStringLiteral("05"), QStringLiteral("Rita(ven)"), QStringLiteral("Rita(vendedor)"),
                 QStringLiteral("98877-6655"), 3.75);
}

// An employee of the seller's exact name without a telephone (a user's)
// takes the seller's code; no seller rows are made for it.
TEST_P(SellersExportTest, ASellerIsTiedToAUsersEmployeeOfItsExactName) {
    addEmployee(4, QStringLiteral("Zé"), QVariant());
    addEmployee(5, QStringLiteral("zé"), QStringLiteral(""));
    addEmployee(6, QStringLiteral("Zé "), QVariant());
    addSeller(QStringLiteral("01"), QStringLiteral("Zé"));

    runSellers();

    EXPECT_EQ(employee(4).text(QStringLiteral("TELEFONE")), QStringLiteral("01"));
    EXPECT_EQ(employee(5).text(QStringLiteral("TELEFONE")), QString());
    EXPECT_TRUE(employee(6).isNull(QStringLiteral("TELEFONE")));
    EXPECT_EQ(employees().size(), 3);
    EXPECT_TRUE(operators().isEmpty());

    StatementLog log;
    log.attach(pointOfSale());
    clock.set(at(10, 31));
    runSellers();
    EXPECT_EQ(writes(log), QStringList());
}

// A seller changed since its operator was stamped: its "(ven)" employee
// and its "(vendedor)" operator through the two statements.
TEST_P(SellersExportTest, AChangedSellerIsWrittenOverItsRows) {
    addEmployee(3, QStringLiteral("Zé(ven)"), QStringLiteral("01"));
    addEmployee(4, QStringLiteral("zé(ven)"), QStringLiteral("09"));
    addOperator(3, 3, QStringLiteral("Zé(vendedor)"), at(8));
    addSeller(QStringLiteral("01"), QStringLiteral("Zé"),
              {{QStringLiteral("Comissao"), 2.5},
               {QStringLiteral("Celular"), QStringLiteral("(11) 99876-5401")},
               {QStringLiteral("Sincronizacao"), at(9)}});
    StatementLog log;
    log.attach(pointOfSale());

    runSellers();

    // The operator keeps its password.
    expectSeller(3, QStringLiteral("01"), QStringLiteral("Zé(ven)"), QStringLiteral("Zé(vendedor)"),
                 QStringLiteral("(11) 99876"), 2.5, QStringLiteral("velha"));
    EXPECT_EQ(employee(4).text(QStringLiteral("CELULAR")), QStringLiteral("antigo"));
    EXPECT_EQ(writes(log).size(), 2);
    EXPECT_EQ(employees().size(), 2);
    EXPECT_EQ(operators().size(), 1);
}

// A "(ven)" employee left without an operator (an earlier insert refused
// on a key the users step took) gets its operator, under a free ID; the
// seller is then held back like the others.
TEST_P(SellersExportTest, AnEmployeeLeftWithoutOperatorGetsOneAndIsThenHeldBack) {
    addEmployee(1, QStringLiteral("Caixa"), QStringLiteral("123"));
    addEmployee(5, QStringLiteral("Rita(ven)"), QStringLiteral("05"));
    addOperator(5, 1, QStringLiteral("caixa"), at(7));
    addSeller(QStringLiteral("05"), QStringLiteral("Rita"), {{QStringLiteral("Sincronizacao"), at(9)}});

    runSellers();

    const store::Record o = operatorRow(6);
    EXPECT_EQ(o.integer(QStringLiteral("ID_ECF_FUNCIONARIO")), 5);
    EXPECT_EQ(o.text(QStringLiteral("LOGIN")), QStringLiteral("Rita(vendedor)"));
    EXPECT_EQ(o.text(QStringLiteral("SENHA")), QStringLiteral("~~~~"));
    EXPECT_EQ(o.dateTime(QStringLiteral("SincronizacaoDorvak")), kWritten);
    EXPECT_EQ(employee(5).text(QStringLiteral("CELULAR")), QStringLiteral("98877-6655"));
    EXPECT_EQ(employees().size(), 2);

    StatementLog log;
    log.attach(pointOfSale());
    clock.set(at(10, 31));
    runSellers();
    EXPECT_EQ(writes(log), QStringList());
}

// An inactive seller is never selected; its rows stay as they are.
TEST_P(SellersExportTest, AnInactiveSellersRowsStay) {
    addEmployee(3, QStringLiteral("Inativa(ven)"), QStringLiteral("04"));
    addOperator(3, 3, QStringLiteral("Inativa(vendedor)"), QVariant());
    addSeller(QStringLiteral("04"), QStringLiteral("Inativa"),
              {{QStringLiteral("Inativo"), QStringLiteral("T")}, {QStringLiteral("Sincronizacao"), at(10)}});
    const QStringList before = snapshot(pointOfSale(), QStringLiteral("ECF_Funcionario")) +
                               snapshot(pointOfSale(), QStringLiteral("ECF_Operador"));

    runSellers();

    EXPECT_EQ(snapshot(pointOfSale(), QStringLiteral("ECF_Funcionario")) +
                  snapshot(pointOfSale(), QStringLiteral("ECF_Operador")),
              before);
}

// Sellers not changed since the run that wrote them are held back: an idle
// run sends no write; one edited seller is written again alone.
TEST_P(SellersExportTest, ASecondRunWritesNothingAndAnEditedSellerIsWrittenAlone) {
    addFourSellers();
    addEmployee(20, QStringLiteral("Beatriz"), QVariant());
    addSeller(QStringLiteral("06"), QStringLiteral("Beatriz"));
    runSellers();

    StatementLog log;
    log.attach(pointOfSale());
    clock.set(at(10, 30, 45));
    runSellers();
    for (const QString& sql : log.statements())
        EXPECT_TRUE(sql.startsWith(QStringLiteral("SELECT"))) << sql.toStdString();
    EXPECT_EQ(notes.last(), QStringLiteral("vendedores em dia"));

    run(backOffice(),
        QStringLiteral("UPDATE Cad_Vendedor SET Comissao = 4.25, Sincronizacao = :t WHERE Vendedor = '02'"),
        {{QStringLiteral("t"), at(10, 30, 45)}});
    log.clear();
    clock.set(at(10, 31, 15));
    runSellers();
    EXPECT_EQ(writes(log).size(), 2);
    const int edited = idOfSeller(QStringLiteral("02"));
    EXPECT_DOUBLE_EQ(employee(edited).number(QStringLiteral("COMISSAO_VISTA")), 4.25);
    EXPECT_EQ(operatorRow(edited).dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 31, 14));
}

// A seller is written whole or not at all: an operator refused leaves no
// employee behind, and the next run makes both.
TEST_P(SellersExportTest, AFailedSellerIsLeftWholeForTheNextRun) {
    addFourSellers();
    StatementLog log;
    int operatorInserts = 0;
    log.failWhen = [&operatorInserts](const QString& sql, int) {
        return sql.startsWith(QStringLiteral("INSERT INTO ECF_Operador")) && ++operatorInserts == 2;
    };
    log.attach(pointOfSale());

    EXPECT_THROW(runSellers(), store::DbError);
    EXPECT_EQ(employees().size(), 1);
    EXPECT_EQ(operators().size(), 1);

    pointOfSale().setStatementHook({});
    runSellers();
    EXPECT_EQ(employees().size(), 3);
    expectSeller(idOfSeller(QStringLiteral("02")), QStringLiteral("02"), QStringLiteral("Ana Carolina(ven)"),
                 QStringLiteral("Ana Carolina(vendedo"), QStringLiteral("98877-6655"), 3.75);
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(SellersExportTest);

}  // namespace
}  // namespace zelvar::exporting::testing

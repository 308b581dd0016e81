// The users step against every engine.
#include "export/users_export.h"

#include "staff_fixture.h"

namespace zelvar::exporting::testing {
namespace {

// The stamp a run at 10:30:15 writes: the second before it.
const QDateTime kWritten = at(10, 30, 14);

// Fixture for the users step: on top of the staff fixture it adds seller 07, and its helpers run
// the step and check the three rows that a copied user gets in the point of sale and the counter.
class UsersExportTest : public StaffExportTest {
protected:
    void SetUp() override {
        StaffExportTest::SetUp();
        // Seller 07 has commission 2.5 and phones longer than ten characters; the tests expect
        // both phones cut to ten, '(11) 3456-' and '(11)98765-', in the employee row of a user
        // linked to this seller.
        addSeller(QStringLiteral("07"), QStringLiteral("Maria Vendas"),
                  {{QStringLiteral("Comissao"), 2.5},
                   {QStringLiteral("Fone"), QStringLiteral("(11) 3456-7890 r22")},
                   {QStringLiteral("Celular"), QStringLiteral("(11)98765-4321")}});
    }

    void runUsers() {
        // Each call makes a new step object, so a second run in one test carries nothing over in
        // the step itself; only what the databases and the fixture hold persists.
        UsersExport step;
        runStep(step);
    }

    // The user's employee, operator and counter user carry what a new or
    // edited user gets.
    void expectCopied(int employeeId, int operatorId, int counterId, const QString& nome,
                      const QString& senha, const QString& level, const QString& telefone,
                      const QString& celular, double comissao) {
        // Names the user in any failure below, since the tests call this in loops over several
        // users.
        SCOPED_TRACE(nome.toStdString());
        const store::Record e = employee(employeeId);
        EXPECT_EQ(e.text(QStringLiteral("NOME")), nome);
        EXPECT_EQ(e.text(QStringLiteral("TELEFONE")), telefone);
        EXPECT_EQ(e.text(QStringLiteral("CELULAR")), celular);
        EXPECT_DOUBLE_EQ(e.number(QStringLiteral("COMISSAO_VISTA")), comissao);
        EXPECT_EQ(e.text(QStringLiteral("NIVEL_AUTORIZACAO")), level);
        const store::Record o = operatorRow(operatorId);
        EXPECT_EQ(o.integer(QStringLiteral("ID_ECF_FUNCIONARIO")), employeeId);
        // The operator's login keeps only the first 20 characters of the name, while the counter
        // user's login keeps the whole name.
        EXPECT_EQ(o.text(QStringLiteral("LOGIN")), nome.left(20));
        EXPECT_EQ(o.text(QStringLiteral("SENHA")), senha);
        // Later runs use this stamp to tell a user already written from one edited since; the
        // tests that run twice depend on it.
        EXPECT_EQ(o.dateTime(QStringLiteral("SincronizacaoDorvak")), kWritten);
        const store::Record c = counterUser(counterId);
        // Role and collaborator are the same fixed values for every user, whatever its level.
        EXPECT_EQ(c.integer(QStringLiteral("ID_PAPEL")), 1);
        EXPECT_EQ(c.integer(QStringLiteral("ID_COLABORADOR")), 2);
        EXPECT_EQ(c.text(QStringLiteral("LOGIN")), nome);
        EXPECT_EQ(c.text(QStringLiteral("SENHA")), senha);
        EXPECT_EQ(c.text(QStringLiteral("NIVEL_AUTORIZACAO_ECF")), level);
        // DATA_CADASTRO stays null on counter users, both new and edited.
        EXPECT_TRUE(c.isNull(QStringLiteral("DATA_CADASTRO")));
    }

    // Five users of every level, with and without a seller, one unstamped.
    void addFiveUsers() {
        // The levels map as the first test expects: 'F' with no seller gives 'S', 'F' with seller
        // 07 gives 'O', 'T' gives 'G' with or without a seller, and an empty level gives 'S'.
        // Ícaro points at seller 99, which SetUp never adds, and has no stamp.
        addUser(QStringLiteral("Zé Caixa"), QStringLiteral("z3"), QStringLiteral("F"), QVariant(), at(9, 1));
        addUser(QStringLiteral("Ícaro Sem Vendedor"), QStringLiteral("i4"), QStringLiteral(""),
                QStringLiteral("99"), QVariant());
        addUser(QStringLiteral("Maria D'Ávila"), QStringLiteral("m'2"), QStringLiteral("F"),
                QStringLiteral("07"), at(9, 2));
        addUser(QStringLiteral("Beatriz Gerente"), QStringLiteral("b\\1"), QStringLiteral("T"),
                QStringLiteral("07"), at(9, 3));
        addUser(QStringLiteral("Administrador"), QStringLiteral("a0"), QStringLiteral("T"), QVariant(),
                at(9, 4));
    }
};

// On empty tables the users, in name order, take IDs from 0 in the
// employees, operators and counter users.
TEST_P(UsersExportTest, NewUsersTakeTheirLevelAndTheirSellersTelephonesAndCommission) {
    addFiveUsers();
    runUsers();

    struct Case {
        int id;
        const char* nome;
        const char* senha;
        const char* level;
        const char* telefone;
        const char* celular;
        double comissao;
    };
    // The name order compares by code point, so 'Ícaro' sorts after 'Zé' and takes ID 4. Users
    // with no seller get empty phones and commission 0, and so does Ícaro, whose seller 99 does
    // not exist.
    const Case cases[] = {
        {0, "Administrador", "a0", "G", "", "", 0},
        {1, "Beatriz Gerente", "b\\1", "G", "(11) 3456-", "(11)98765-", 2.5},
        {2, "Maria D'Ávila", "m'2", "O", "(11) 3456-", "(11)98765-", 2.5},
        {3, "Zé Caixa", "z3", "S", "", "", 0},
        {4, "Ícaro Sem Vendedor", "i4", "S", "", "", 0},
    };
    for (const Case& c : cases)
        expectCopied(c.id, c.id, c.id, QString::fromUtf8(c.nome), QString::fromUtf8(c.senha),
                     QString::fromUtf8(c.level), QString::fromUtf8(c.telefone), QString::fromUtf8(c.celular),
                     c.comissao);
    // Exactly five rows in each table, so no user was written twice.
    EXPECT_EQ(employees().size(), 5);
    EXPECT_EQ(operators().size(), 5);
    EXPECT_EQ(counterUsers().size(), 5);
    // Ícaro had no stamp. The run gives unstamped users its own stamp, kWritten, in the back
    // office, and it also copies them.
    EXPECT_EQ(scalar(backOffice(), QStringLiteral("SELECT Sincronizacao FROM Splash WHERE Nome = :n"),
                     {{QStringLiteral("n"), QStringLiteral("Ícaro Sem Vendedor")}})
                  .toDateTime(),
              kWritten);
}

// An engine-numbered key takes an explicit 0 for "the next number" unless
// the session says otherwise: the first user still gets 0.
TEST_P(UsersExportTest, EngineNumberedKeysKeepAFirstIdOfZero) {
    // The trait marks engines that replace a 0 inserted into an auto-numbered key with the next
    // number. On other engines the first user gets 0 anyway, so this test has nothing to show.
    if (!test::traits(GetParam()).numbersAnExplicitZero)
        GTEST_SKIP() << "this engine keeps an explicit 0 in any key";
    // These ALTERs make the three ID keys auto-numbered. On such a key, MySQL turns an inserted 0
    // into the next number unless the session sql_mode has NO_AUTO_VALUE_ON_ZERO.
    run(pointOfSale(),
        QStringLiteral("ALTER TABLE ECF_Funcionario MODIFY ID INTEGER NOT NULL AUTO_INCREMENT"));
    run(pointOfSale(), QStringLiteral("ALTER TABLE ECF_Operador MODIFY ID INTEGER NOT NULL AUTO_INCREMENT"));
    run(counter(), QStringLiteral("ALTER TABLE Usuario MODIFY ID INTEGER NOT NULL AUTO_INCREMENT"));
    // Drops what the two connections remember of their tables, so the step reads the keys as
    // altered.
    pointOfSale().forgetCatalogue();
    counter().forgetCatalogue();
    addUser(QStringLiteral("Rita"), QStringLiteral("r1"), QStringLiteral("F"), QVariant(), at(9));

    runUsers();

    expectCopied(0, 0, 0, QStringLiteral("Rita"), QStringLiteral("r1"), QStringLiteral("S"), QString(),
                 QString(), 0);
    // Whatever the step does to keep the 0, the session does not carry NO_AUTO_VALUE_ON_ZERO after
    // the run.
    EXPECT_FALSE(scalar(pointOfSale(), QStringLiteral("SELECT @@SESSION.sql_mode"))
                     .toString()
                     .contains(QStringLiteral("NO_AUTO_VALUE_ON_ZERO")));
}

// New employees are numbered from the employees, new operators from the
// operators.
TEST_P(UsersExportTest, NewRowsTakeTheNextIdOfTheirOwnTable) {
    // Employee 8 and operator 3 already exist, so Rita becomes employee 9 and operator 4. The
    // counter table is empty, and her counter user takes the operator's ID, 4.
    addEmployee(8, QStringLiteral("Outro"), QStringLiteral("555"));
    addOperator(3, 8, QStringLiteral("outro"), at(7));
    addUser(QStringLiteral("Rita"), QStringLiteral("r1"), QStringLiteral("F"), QStringLiteral("07"), at(9));

    runUsers();

    expectCopied(9, 4, 4, QStringLiteral("Rita"), QStringLiteral("r1"), QStringLiteral("O"),
                 QStringLiteral("(11) 3456-"), QStringLiteral("(11)98765-"), 2.5);
}

// An edited user: its employee through the statement (only the one of
// exactly its name), its operator in place, its counter user replaced.
TEST_P(UsersExportTest, AnEditedUserIsWrittenOverItsOwnRowsOnly) {
    const QString nome = QStringLiteral("Maria D'Ávila");
    // Three employees have names close to the user's: 2 differs only in case, 9 only by a trailing
    // space, and 7 matches exactly and is the one that operator 4 points at.
    addEmployee(2, QStringLiteral("maria d'ávila"), QStringLiteral("555"));
    addEmployee(7, nome, QVariant());
    addEmployee(9, nome + u' ', QStringLiteral("556"));
    // Operator 4 is stamped at 9:00 and the user at 10:00, so the user counts as edited since it
    // was written.
    addOperator(4, 7, nome, at(9));
    addCounterUser(4, nome);
    addCounterUser(2, QStringLiteral("maria d'ávila"));
    addUser(nome, QStringLiteral("nova'1"), QStringLiteral("F"), QStringLiteral("07"), at(10));
    // The log watches only the point of sale, so the INSERT count below covers only its tables.
    StatementLog log;
    log.attach(pointOfSale());

    runUsers();

    expectCopied(7, 4, 4, nome, QStringLiteral("nova'1"), QStringLiteral("O"), QStringLiteral("(11) 3456-"),
                 QStringLiteral("(11)98765-"), 2.5);
    // A single UPDATE of employees: the statement matches only the exact name, not employee 2 or
    // 9.
    EXPECT_EQ(log.count(QStringLiteral("UPDATE ECF_Funcionario")), 1);
    EXPECT_EQ(log.count(QStringLiteral("INSERT")), 0);
    // Employees 2 and 9 keep the values their fixture rows were given.
    for (int other : {2, 9}) {
        EXPECT_EQ(employee(other).text(QStringLiteral("CELULAR")), QStringLiteral("antigo"));
        EXPECT_EQ(employee(other).text(QStringLiteral("NIVEL_AUTORIZACAO")), QStringLiteral("X"));
    }
    EXPECT_EQ(operators().size(), 1);
    // Counter user 4 is replaced rather than joined by a new row; counter user 2, which differs
    // only in case, keeps its old password.
    EXPECT_EQ(counterUsers().size(), 2);
    EXPECT_EQ(counterUser(2).text(QStringLiteral("SENHA")), QStringLiteral("velha"));
}

TEST_P(UsersExportTest, NamesWithAQuoteOrABackslashAreFoundAndUpdated) {
    // One name has apostrophes and the other has backslashes; the passwords also contain a quote
    // and a backslash.
    const QStringList names{QStringLiteral("O'Hara d'Ávila"), QStringLiteral("C:\\Loja\\Gerente")};
    for (int i = 0; i < names.size(); ++i) {
        addEmployee(3 + i, names.at(i), QVariant());
        addOperator(5 + i, 3 + i, names.at(i), at(9));
        addCounterUser(5 + i, names.at(i));
        addUser(names.at(i), QStringLiteral("s'\\%1").arg(i), QStringLiteral("F"), QVariant(), at(10));
    }

    runUsers();

    // The rows keep their IDs, 3+i and 5+i, and the counts stay at two. So each user was found and
    // updated, not inserted again, and matching by name works despite the quote and the backslash.
    for (int i = 0; i < names.size(); ++i)
        expectCopied(3 + i, 5 + i, 5 + i, names.at(i), QStringLiteral("s'\\%1").arg(i), QStringLiteral("S"),
                     QString(), QString(), 0);
    EXPECT_EQ(employees().size(), 2);
    EXPECT_EQ(counterUsers().size(), 2);
}

// An operator with the user's login but no stamp was not written by this
// step: the user is left alone.
TEST_P(UsersExportTest, ALoginWithoutStampIsNotSelected) {
    addEmployee(1, QStringLiteral("Caixa"), QVariant());
    // Operator 1 has the login Caixa but no stamp, so user Caixa, stamped at 10:00, must not be
    // taken as its owner.
    addOperator(1, 1, QStringLiteral("Caixa"), QVariant());
    addUser(QStringLiteral("Caixa"), QStringLiteral("c1"), QStringLiteral("T"), QVariant(), at(10));
    // Both point-of-sale tables are snapshotted whole, so any insert or update shows up as a
    // difference.
    const QStringList pointOfSaleBefore = snapshot(pointOfSale(), QStringLiteral("ECF_Operador")) +
                                          snapshot(pointOfSale(), QStringLiteral("ECF_Funcionario"));

    runUsers();

    EXPECT_EQ(snapshot(pointOfSale(), QStringLiteral("ECF_Operador")) +
                  snapshot(pointOfSale(), QStringLiteral("ECF_Funcionario")),
              pointOfSaleBefore);
    // No counter user is created either: the user is skipped entirely, not just kept out of the
    // point of sale.
    EXPECT_TRUE(counterUsers().isEmpty());
}

// The operator's login keeps 20 characters; the user is compared by them,
// so it is not copied again at every run.
TEST_P(UsersExportTest, ALongNameIsCutInTheLoginAndNotCopiedAgain) {
    // A 29-character name; its first 20 characters end with the space after 'Aparecida'.
    const QString nome = QStringLiteral("Conceição Aparecida Magalhães");
    addUser(nome, QStringLiteral("c9"), QStringLiteral("F"), QVariant(), at(9));
    runUsers();
    EXPECT_EQ(operatorRow(0).text(QStringLiteral("LOGIN")), QStringLiteral("Conceição Aparecida "));
    expectCopied(0, 0, 0, nome, QStringLiteral("c9"), QStringLiteral("S"), QString(), QString(), 0);

    StatementLog pointOfSaleLog;
    StatementLog counterLog;
    pointOfSaleLog.attach(pointOfSale());
    counterLog.attach(counter());
    // The second run, at 10:31, must find the user by the 20-character login, see it unchanged
    // since the stamp and write nothing to either target.
    clock.set(at(10, 31));
    runUsers();
    EXPECT_EQ(writes(pointOfSaleLog), QStringList());
    EXPECT_EQ(writes(counterLog), QStringList());
}

// A counter ID held by another login is left to it; the user takes a free one.
TEST_P(UsersExportTest, ACounterIdHeldByAnotherLoginIsLeftToIt) {
    // Counter IDs 0 and 5 belong to other logins. Rita takes operator ID 0, but counter ID 0 is
    // taken, so she gets 6, one past the highest, not the free ID 1.
    addCounterUser(0, QStringLiteral("balcao"));
    addCounterUser(5, QStringLiteral("gerente"));
    addUser(QStringLiteral("Rita"), QStringLiteral("r1"), QStringLiteral("F"), QVariant(), at(9));

    runUsers();

    expectCopied(0, 0, 6, QStringLiteral("Rita"), QStringLiteral("r1"), QStringLiteral("S"), QString(),
                 QString(), 0);
    // The login that holds ID 0 keeps both its login and its password.
    EXPECT_EQ(counterUser(0).text(QStringLiteral("LOGIN")), QStringLiteral("balcao"));
    EXPECT_EQ(counterUser(0).text(QStringLiteral("SENHA")), QStringLiteral("velha"));
    EXPECT_EQ(counterUser(5).text(QStringLiteral("LOGIN")), QStringLiteral("gerente"));
}

TEST_P(UsersExportTest, ASecondRunWritesNothing) {
    addFiveUsers();
    // Counter ID 1 belongs to another login before the first run, so the user at operator ID 1
    // gets a different counter ID and must still be found the second time.
    addCounterUser(1, QStringLiteral("balcao"));
    runUsers();

    StatementLog backOfficeLog;
    StatementLog pointOfSaleLog;
    StatementLog counterLog;
    backOfficeLog.attach(backOffice());
    pointOfSaleLog.attach(pointOfSale());
    counterLog.attach(counter());
    // Fifteen seconds later by the clock, with no user changed since the first run stamped them.
    clock.set(at(10, 30, 45));
    runUsers();

    // Only the stamping statement, which finds every user stamped.
    EXPECT_EQ(writes(backOfficeLog).size(), 1);
    // Any statement other than a SELECT in the point of sale or the counter would be a write.
    for (const QString& sql : pointOfSaleLog.statements() + counterLog.statements())
        EXPECT_TRUE(sql.startsWith(QStringLiteral("SELECT"))) << sql.toStdString();
    // The step's last note says the users are up to date.
    EXPECT_EQ(notes.last(), QStringLiteral("usuários em dia"));
}

// A user edited after a run is copied again at the next one.
TEST_P(UsersExportTest, AUserEditedAfterARunIsCopiedAgain) {
    addFiveUsers();
    runUsers();
    // Zé Caixa's password changes with a stamp of 10:30:15, later than the first run's operator
    // stamp of 10:30:14, so he counts as edited.
    run(backOffice(),
        QStringLiteral("UPDATE Splash SET Senha = 'trocada', Sincronizacao = :t WHERE Nome = 'Zé Caixa'"),
        {{QStringLiteral("t"), at(10, 30, 15)}});

    StatementLog pointOfSaleLog;
    pointOfSaleLog.attach(pointOfSale());
    clock.set(at(10, 30, 45));
    runUsers();

    // Zé has ID 3 in name order; his operator gets the new run's stamp, 10:30:44, one second
    // before the 10:30:45 clock.
    EXPECT_EQ(operatorRow(3).text(QStringLiteral("SENHA")), QStringLiteral("trocada"));
    EXPECT_EQ(operatorRow(3).dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 30, 44));
    EXPECT_EQ(counterUser(3).text(QStringLiteral("SENHA")), QStringLiteral("trocada"));
    EXPECT_EQ(writes(pointOfSaleLog).size(), 2);  // its employee and its operator
}

// A user is written whole or not at all: a counter that refuses a user
// leaves that user out of the point of sale too, and the next run writes it.
TEST_P(UsersExportTest, AFailedUserIsLeftWholeForTheNextRun) {
    // Two new users with no rows anywhere; Ana sorts first.
    addUser(QStringLiteral("Ana"), QStringLiteral("a1"), QStringLiteral("F"), QVariant(), at(9));
    addUser(QStringLiteral("Bruno"), QStringLiteral("b2"), QStringLiteral("F"), QVariant(), at(9));
    StatementLog counterLog;
    int inserts = 0;
    // Refuses the second INSERT on the counter, which is Bruno's counter user because Ana's got
    // through. The lambda captures inserts by reference, so the count carries from one statement
    // to the next.
    counterLog.failWhen = [&inserts](const QString& sql, int) {
        return sql.startsWith(QStringLiteral("INSERT")) && ++inserts == 2;
    };
    counterLog.attach(counter());

    EXPECT_THROW(runUsers(), store::DbError);
    // Bruno has no row in any table, even though only the counter refused him.
    EXPECT_EQ(employees().size(), 1);
    EXPECT_EQ(operators().size(), 1);
    EXPECT_EQ(counterUsers().size(), 1);
    expectCopied(0, 0, 0, QStringLiteral("Ana"), QStringLiteral("a1"), QStringLiteral("S"), QString(),
                 QString(), 0);

    // Removes the failing hook, so the next run writes to the counter normally.
    counter().setStatementHook({});
    clock.set(at(10, 31));
    runUsers();
    EXPECT_EQ(employees().size(), 2);
    EXPECT_EQ(operatorRow(1).text(QStringLiteral("LOGIN")), QStringLiteral("Bruno"));
    EXPECT_EQ(counterUser(1).text(QStringLiteral("LOGIN")), QStringLiteral("Bruno"));
    // Ana's operator keeps the first run's stamp, so the second run wrote only Bruno.
    EXPECT_EQ(operatorRow(0).dateTime(QStringLiteral("SincronizacaoDorvak")), kWritten);
}

// Instantiates every test above for each back office the macro names.
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(UsersExportTest);

}  // namespace
}  // namespace zelvar::exporting::testing

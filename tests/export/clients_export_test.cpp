// The clients step against every engine.
#include "export/clients_export.h"

#include <algorithm>

#include "export_fixture.h"
#include "support/back_office_rows.h"

namespace zelvar::exporting::testing {
namespace {

// The stamp a run at 10:30:15 writes: the second before it.
const QDateTime kWritten = at(10, 30, 14);

class ClientsExportTest : public ExportTest {
protected:
    // Each test starts with the clock at 10:30:15, so every stamp the clients step writes is
    // 10:30:14, the value kWritten holds.
    void SetUp() override {
        ExportTest::SetUp();
        clock.set(at(10, 30, 15));
        // The counter's Pessoa table gets the two columns that link a person to its back-office
        // client and hold the stamp of its copy: ClienteDorvak holds the back-office code that
        // personOf looks up, and SincronizacaoDorvak holds the stamp checked against kWritten.
        run(counter(), QStringLiteral("ALTER TABLE Pessoa ADD ClienteDorvak Varchar(5)"));
        run(counter(), QStringLiteral("ALTER TABLE Pessoa ADD SincronizacaoDorvak DateTime"));
        // Called after both ALTERs, so that what the counter connection holds about Pessoa's
        // columns is read again and includes the two new ones.
        counter().forgetCatalogue();
    }

    void runClients() {
        ClientsExport step;
        runStep(step);
    }

    // Every back-office client is stamped 09:12:07 unless overrides replace Sincronizacao;
    // overrides also replace or null any other column of the row the helper builds.
    void addClient(const QString& code, const QString& nome, const QVariantHash& overrides = {}) {
        insert(backOffice(), QStringLiteral("Cad_Clientes"),
               test::backOfficeClient(code, nome, at(9, 12, 7), overrides));
    }

    // A point-of-sale client created at the till, without a back-office code.
    void addTillClient(int id) {
        // Only the point of sale gets this row, so its ID is taken there but still free in the
        // counter's Pessoa.
        insert(pointOfSale(), QStringLiteral("Cliente"),
               QVariantHash{{QStringLiteral("ID"), id},
                            {QStringLiteral("ID_SITUACAO_CLIENTE"), 1},
                            {QStringLiteral("NOME"), QStringLiteral("Cliente do caixa")}});
    }

    QList<store::Record> persons() { return test::rowsOf(counter(), QStringLiteral("Pessoa")); }
    QList<store::Record> tillClients() { return test::rowsOf(pointOfSale(), QStringLiteral("Cliente")); }

    // Reports a non-fatal failure and returns an empty record when the code matches no person or
    // several, so the calling test goes on to its remaining checks.
    store::Record personOf(const QString& code) {
        const QList<store::Record> found =
            rows(counter(), QStringLiteral("SELECT * FROM Pessoa WHERE ClienteDorvak = :Code"),
                 {{QStringLiteral("Code"), code}});
        if (found.size() != 1) {
            ADD_FAILURE() << "persons of " << code.toStdString() << ": " << found.size();
            return {};
        }
        return found.first();
    }

    // On the point of sale the back-office code is looked up in RG, the column that links a till
    // client to its back-office client.
    store::Record tillClientOf(const QString& code) {
        const QList<store::Record> found =
            rows(pointOfSale(), QStringLiteral("SELECT * FROM Cliente WHERE RG = :Code"),
                 {{QStringLiteral("Code"), code}});
        if (found.size() != 1) {
            ADD_FAILURE() << "point-of-sale clients of " << code.toStdString() << ": " << found.size();
            return {};
        }
        return found.first();
    }
};

// New clients take IDs free in both tables (the till's ID 2 included), with
// the document's digits, the postal code's eight digits and the city codes;
// a name with a quote and a backslash and an accented telephone cut to ten
// characters survive every engine.
TEST_P(ClientsExportTest, NewClientsReachBothTargetsUnderOneFreeId) {
    // ID 2 is taken only at the till, so the expected IDs 3, 4 and 5 show that an ID must be free
    // in both tables.
    addTillClient(2);
    addClient(QStringLiteral("A0001"), QStringLiteral("Maria D'Ávila \\ Filha"),
              {{QStringLiteral("Fone"), QStringLiteral("Ramal ção 4471 à noite")}});
    addClient(QStringLiteral("A0002"), QStringLiteral("Comércio Ipê Ltda"),
              {{QStringLiteral("Tipo"), QStringLiteral("J")},
               {QStringLiteral("CGC"), QStringLiteral("12.345.678/0001-95 ")},
               {QStringLiteral("IBGECidade"), QString()},
               {QStringLiteral("Sincronizacao"), QVariant()}});
    addClient(QStringLiteral("A0003"), QStringLiteral("Sem Código IBGE"),
              {{QStringLiteral("IBGECidade"), QStringLiteral("35A0308")}});
    // A blocked client (Bloqueio 'T') and a current-account client (CCorrente 'T') are not
    // exported: only A0001 to A0003 arrive, giving three persons and four till rows, the till's
    // own row included.
    addClient(QStringLiteral("A0004"), QStringLiteral("Bloqueado"),
              {{QStringLiteral("Bloqueio"), QStringLiteral("T")}});
    addClient(QStringLiteral("A0005"), QStringLiteral("Conta Corrente"),
              {{QStringLiteral("CCorrente"), QStringLiteral("T")}});

    runClients();

    // 3 persons, and 4 till rows: the till's own client plus the three exported clients.
    EXPECT_EQ(persons().size(), 3);
    EXPECT_EQ(tillClients().size(), 4);
    struct Case {
        const char* code;
        const char* cpfCnpj;
        qint64 ibgeCidade;
        qint64 ibgeUf;
    };
    // A0001 and A0003 set no document, so 12345678909 comes from the helper's row. The CGC
    // override loses its dots, slash and dash but keeps its trailing space. An empty IBGECidade
    // gives 0 for both codes, and "35A0308" gives city 0 while its first two characters still give
    // state 35.
    const Case cases[] = {{"A0001", "12345678909", 3550308, 35},
                          {"A0002", "12345678000195 ", 0, 0},
                          {"A0003", "12345678909", 0, 35}};
    QList<qint64> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const store::Record person = personOf(QString::fromLatin1(c.code));
        const store::Record till = tillClientOf(QString::fromLatin1(c.code));
        ids << person.integer(QStringLiteral("ID"));
        EXPECT_EQ(till.integer(QStringLiteral("ID")), person.integer(QStringLiteral("ID")));
        EXPECT_EQ(person.text(QStringLiteral("CPF_CNPJ")), QString::fromUtf8(c.cpfCnpj));
        EXPECT_EQ(till.text(QStringLiteral("CPF_CNPJ")), QString::fromUtf8(c.cpfCnpj));
        EXPECT_EQ(till.integer(QStringLiteral("CODIGO_IBGE_CIDADE")), c.ibgeCidade);
        EXPECT_EQ(till.integer(QStringLiteral("CODIGO_IBGE_UF")), c.ibgeUf);
        EXPECT_EQ(till.text(QStringLiteral("CEP")), QStringLiteral("01305100"));
        // Every exported person carries the run's stamp less one second, as kWritten.
        EXPECT_EQ(person.dateTime(QStringLiteral("SincronizacaoDorvak")), kWritten);
        EXPECT_EQ(person.text(QStringLiteral("CLIENTE")), QStringLiteral("S"));
        EXPECT_EQ(person.text(QStringLiteral("FORNECEDOR")), QStringLiteral("N"));
        EXPECT_EQ(till.text(QStringLiteral("cliente")), QStringLiteral("S"));
        EXPECT_EQ(till.text(QStringLiteral("BAIRRO")), QStringLiteral("Consolação"));
        EXPECT_TRUE(person.isNull(QStringLiteral("DATA_CADASTRO")));
    }
    // Sorted because the order in which the clients take their IDs is not checked, only the set of
    // IDs.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint64>{3, 4, 5}));

    const store::Record maria = personOf(QStringLiteral("A0001"));
    EXPECT_EQ(maria.text(QStringLiteral("NOME")), QStringLiteral("Maria D'Ávila \\ Filha"));
    // The telephone is cut to its first ten characters: "Ramal ção 4471 à noite" keeps "Ramal ção
    // ", trailing space included.
    EXPECT_EQ(maria.text(QStringLiteral("FONE1")), QStringLiteral("Ramal ção "));
    EXPECT_EQ(tillClientOf(QStringLiteral("A0001")).text(QStringLiteral("FONE1")),
              QStringLiteral("Ramal ção "));
    EXPECT_EQ(tillClientOf(QStringLiteral("A0001")).text(QStringLiteral("NOME")),
              QStringLiteral("Maria D'Ávila \\ Filha"));
    EXPECT_EQ(personOf(QStringLiteral("A0002")).text(QStringLiteral("TIPO")), QStringLiteral("J"));
    // A0002 had a null Sincronizacao; after the run no back-office client is left unstamped.
    EXPECT_EQ(
        scalar(backOffice(), QStringLiteral("SELECT COUNT(*) FROM Cad_Clientes WHERE Sincronizacao IS NULL"))
            .toInt(),
        0);
}

// A known client is not rewritten when the back office edits it, and a run
// with nothing new writes nothing.
TEST_P(ClientsExportTest, AKnownClientIsNotRewrittenAndAnIdleRunWritesNothing) {
    addClient(QStringLiteral("B0001"), QStringLiteral("Ana"));
    runClients();
    const QStringList personsBefore = snapshot(counter(), QStringLiteral("Pessoa"));
    const QStringList tillBefore = snapshot(pointOfSale(), QStringLiteral("Cliente"));

    // The back office edits the client and stamps it 10:40:03, after the first run's copy. The run
    // at 10:45:09 must still leave the known client as it is, and the run at 10:50:09 finds
    // nothing new.
    run(backOffice(), QStringLiteral("UPDATE Cad_Clientes SET Nome = 'Ana Maria', Sincronizacao = :At"),
        {{QStringLiteral("At"), at(10, 40, 3)}});
    clock.set(at(10, 45, 9));
    runClients();
    clock.set(at(10, 50, 9));
    runClients();

    EXPECT_EQ(snapshot(counter(), QStringLiteral("Pessoa")), personsBefore);
    EXPECT_EQ(snapshot(pointOfSale(), QStringLiteral("Cliente")), tillBefore);
    EXPECT_EQ(personOf(QStringLiteral("B0001")).text(QStringLiteral("NOME")), QStringLiteral("Ana"));
}

// A person whose point-of-sale row is missing gets it under its own ID.
TEST_P(ClientsExportTest, APersonWithoutItsPointOfSaleRowGetsIt) {
    // The person already exists with ID 3 and the link to C0001, but no till row exists.
    insert(counter(), QStringLiteral("Pessoa"),
           QVariantHash{{QStringLiteral("ID"), 3},
                        {QStringLiteral("ID_SITUACAO_PESSOA"), 1},
                        {QStringLiteral("NOME"), QStringLiteral("Caio")},
                        {QStringLiteral("ClienteDorvak"), QStringLiteral("C0001")}});
    addClient(QStringLiteral("C0001"), QStringLiteral("Caio"));

    runClients();

    // Still one person: the existing person is reused, not duplicated, and its ID is given to the
    // new till row.
    EXPECT_EQ(persons().size(), 1);
    EXPECT_EQ(tillClientOf(QStringLiteral("C0001")).integer(QStringLiteral("ID")), 3);
}

// A failure at the second client leaves the first whole and nothing of the
// second; the next run writes the second, though the first's copy is newer
// than its back-office stamp.
TEST_P(ClientsExportTest, AFailedClientIsWrittenByTheNextRun) {
    addClient(QStringLiteral("D0001"), QStringLiteral("Davi"), {{QStringLiteral("Sincronizacao"), at(9, 1)}});
    addClient(QStringLiteral("D0002"), QStringLiteral("Dora"), {{QStringLiteral("Sincronizacao"), at(9, 2)}});
    StatementLog log;
    int inserts = 0;
    // The count rises only on INSERT statements because && stops at a non-insert. The second
    // INSERT on the point of sale fails, which is the first statement that writes D0002.
    log.failWhen = [&inserts](const QString& sql, int) {
        return sql.startsWith(QStringLiteral("INSERT")) && ++inserts == 2;
    };
    log.attach(pointOfSale());

    EXPECT_THROW(runClients(), store::DbError);
    EXPECT_EQ(persons().size(), 1);
    EXPECT_EQ(tillClients().size(), 1);
    EXPECT_EQ(personOf(QStringLiteral("D0001")).integer(QStringLiteral("ID")),
              tillClientOf(QStringLiteral("D0001")).integer(QStringLiteral("ID")));

    // With the failing hook removed, the run at 10:31 writes D0002 even though D0001's copy,
    // stamped 10:30:14, is newer than D0002's back-office stamp of 09:02.
    pointOfSale().setStatementHook({});
    clock.set(at(10, 31));
    runClients();
    EXPECT_EQ(persons().size(), 2);
    EXPECT_EQ(tillClients().size(), 2);
    EXPECT_EQ(personOf(QStringLiteral("D0002")).integer(QStringLiteral("ID")),
              tillClientOf(QStringLiteral("D0002")).integer(QStringLiteral("ID")));
}

// Runs each test once for every back-office engine.
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(ClientsExportTest);

}  // namespace
}  // namespace zelvar::exporting::testing

/*
 * Gives the staff export tests a shared fixture. SetUp sets the clock, adds a SincronizacaoDorvak
 * DateTime column to ECF_Funcionario and to ECF_Operador on the point of sale, and then has that
 * connection forget its catalogue. Each add helper inserts one row on a single connection: Splash
 * and Cad_Vendedor on the back office, ECF_Funcionario and ECF_Operador on the point of sale, and
 * Usuario on the counter. Fixed defaults fill the columns the test does not pass. The readers
 * return a table's rows in ID order, and byId picks one of them out. writes filters a StatementLog
 * down to its writing statements.
 */
#include "staff_fixture.h"

namespace zelvar::exporting::testing {

namespace {

// Scans the rows in a line, matching on the integer ID column. A missing ID records a non-fatal
// gtest failure and returns an empty Record, so the test goes on and reports its later
// expectations too.
store::Record byId(const QList<store::Record>& rows, int id) {
    for (const store::Record& row : rows) {
        if (row.integer(QStringLiteral("ID")) == id)
            return row;
    }
    ADD_FAILURE() << "no row with ID " << id;
    return {};
}

}  // namespace

void StaffExportTest::SetUp() {
    ExportTest::SetUp();
    // The clock is set before the schema changes and before any helper runs, so every stamp the
    // steps write is taken at 10:30:15 of the fixture's day.
    clock.set(at(10, 30, 15));
    // The stamp column goes to both point-of-sale tables. forgetCatalogue follows both ALTERs, so
    // nothing the connection remembered of the catalogue predates them.
    run(pointOfSale(), QStringLiteral("ALTER TABLE ECF_Funcionario ADD SincronizacaoDorvak DateTime"));
    run(pointOfSale(), QStringLiteral("ALTER TABLE ECF_Operador ADD SincronizacaoDorvak DateTime"));
    pointOfSale().forgetCatalogue();
}

void StaffExportTest::addUser(const QString& nome, const QString& senha, const QString& administrador,
                              const QVariant& vendedorCRM, const QVariant& sincronizacao) {
    insert(backOffice(), QStringLiteral("Splash"),
           {{QStringLiteral("Nome"), nome},
            {QStringLiteral("Senha"), senha},
            {QStringLiteral("Administrador"), administrador},
            {QStringLiteral("VendedorCRM"), vendedorCRM},
            {QStringLiteral("Sincronizacao"), sincronizacao}});
}

void StaffExportTest::addSeller(const QString& vendedor, const QString& nome, const QVariantHash& overrides) {
    QVariantHash row{{QStringLiteral("Vendedor"), vendedor},
                     {QStringLiteral("Nome"), nome},
                     {QStringLiteral("Comissao"), 3.75},
                     {QStringLiteral("Fone"), QStringLiteral("(11) 3222-1100")},
                     {QStringLiteral("Celular"), QStringLiteral("98877-6655")},
                     {QStringLiteral("Inativo"), QStringLiteral("F")},
                     {QStringLiteral("Sincronizacao"), at(8, 12, 40)}};
    // The overrides are applied after the defaults, so a key in them replaces a default. For
    // example, {"Inativo", "T"} gives an inactive seller. A key that is not among the defaults
    // adds that column to the insert.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        row.insert(it.key(), it.value());
    insert(backOffice(), QStringLiteral("Cad_Vendedor"), row);
}

void StaffExportTest::addEmployee(int id, const QString& nome, const QVariant& telefone,
                                  const QVariantHash& overrides) {
    QVariantHash row{{QStringLiteral("ID"), id},
                     {QStringLiteral("NOME"), nome},
                     {QStringLiteral("TELEFONE"), telefone},
                     {QStringLiteral("CELULAR"), QStringLiteral("antigo")},
                     {QStringLiteral("COMISSAO_VISTA"), 9.5},
                     {QStringLiteral("NIVEL_AUTORIZACAO"), QStringLiteral("X")}};
    // Works as in addSeller. A NOME or TELEFONE given in overrides wins over the arguments.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        row.insert(it.key(), it.value());
    insert(pointOfSale(), QStringLiteral("ECF_Funcionario"), row);
}

void StaffExportTest::addOperator(int id, int employeeId, const QString& login, const QVariant& stamp) {
    insert(pointOfSale(), QStringLiteral("ECF_Operador"),
           {{QStringLiteral("ID"), id},
            {QStringLiteral("ID_ECF_FUNCIONARIO"), employeeId},
            {QStringLiteral("LOGIN"), login},
            {QStringLiteral("SENHA"), QStringLiteral("velha")},
            {QStringLiteral("SincronizacaoDorvak"), stamp}});
}

void StaffExportTest::addCounterUser(int id, const QString& login) {
    insert(counter(), QStringLiteral("Usuario"),
           {{QStringLiteral("ID"), id},
            {QStringLiteral("ID_PAPEL"), 3},
            {QStringLiteral("ID_COLABORADOR"), 4},
            {QStringLiteral("LOGIN"), login},
            {QStringLiteral("SENHA"), QStringLiteral("velha")},
            {QStringLiteral("NIVEL_AUTORIZACAO_ECF"), QStringLiteral("X")}});
}

QList<store::Record> StaffExportTest::employees() {
    return rows(pointOfSale(), QStringLiteral("SELECT * FROM ECF_Funcionario ORDER BY ID"));
}

QList<store::Record> StaffExportTest::operators() {
    return rows(pointOfSale(), QStringLiteral("SELECT * FROM ECF_Operador ORDER BY ID"));
}

QList<store::Record> StaffExportTest::counterUsers() {
    return rows(counter(), QStringLiteral("SELECT * FROM Usuario ORDER BY ID"));
}

store::Record StaffExportTest::employee(int id) {
    return byId(employees(), id);
}
store::Record StaffExportTest::operatorRow(int id) {
    return byId(operators(), id);
}
store::Record StaffExportTest::counterUser(int id) {
    return byId(counterUsers(), id);
}

QStringList StaffExportTest::writes(const StatementLog& log) {
    QStringList found;
    for (const QString& sql : log.statements()) {
        // Takes the first space-separated word of the trimmed statement, in upper case. For
        // example, "  update ECF_Operador SET ..." gives "UPDATE". SELECT, BEGIN and COMMIT fall
        // outside the four verbs and are left out.
        const QString start = sql.trimmed().section(u' ', 0, 0).toUpper();
        if (start == u"INSERT" || start == u"UPDATE" || start == u"DELETE" || start == u"REPLACE")
            found << sql;
    }
    return found;
}

}  // namespace zelvar::exporting::testing

/*
 * For each of the three database kinds, creates the schema in an empty SQLite file and checks the
 * result against schemaTables. Every table listed is created, and no others are. A sample of
 * tables is listed, and the columns start-up adds are absent. Creating the schema again on the
 * same file must throw DbError.
 */
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "demo/schema.h"
#include "store/error.h"
#include "store/query.h"

namespace zelvar::demo::testing {
namespace {

// name labels both the connection and the test instance; someTables is a sample that schemaTables
// must include, not its full list.
struct SchemaCase {
    const char* name;
    DatabaseKind kind;
    QStringList someTables;
    QStringList startUpColumns;  // table.column pairs the start-up adds
};

// The back office gets no start-up columns; the point of sale's four and the counter's seven make
// up the eleven statements of addStartupColumns.
const QList<SchemaCase> cases{
    {"BackOffice",
     DatabaseKind::BackOffice,
     {QStringLiteral("Cad_Empresa"), QStringLiteral("Splash"), QStringLiteral("Cad_Produtos"), QStringLiteral("Estoque"),
      QStringLiteral("CAReceber"), QStringLiteral("MovimentoPedidos"), QStringLiteral("PDV60Analitico")},
     {}},
    {"PointOfSale",
     DatabaseKind::PointOfSale,
     {QStringLiteral("ECF_Empresa"), QStringLiteral("Produto"), QStringLiteral("ECF_Venda_Detalhe"),
      QStringLiteral("contas_parcelas"), QStringLiteral("Sintegra_60A")},
     {QStringLiteral("ECF_Funcionario.SincronizacaoDorvak"), QStringLiteral("ECF_Operador.SincronizacaoDorvak"),
      QStringLiteral("ECF_Venda_Detalhe.SincronizacaoCancelado"), QStringLiteral("ECF_TIPO_PAGAMENTO.CodigoDorvak")}},
    {"Counter",
     DatabaseKind::Counter,
     {QStringLiteral("Empresa"), QStringLiteral("Usuario"), QStringLiteral("Pessoa"), QStringLiteral("Pre_Venda_Detalhe")},
     {QStringLiteral("Pessoa.ClienteDorvak"), QStringLiteral("Pessoa.SincronizacaoDorvak"),
      QStringLiteral("Pre_Venda_Cabecalho.PreVendaDorvak"), QStringLiteral("Pre_Venda_Cabecalho.SincronizacaoDorvak"),
      QStringLiteral("Pre_Venda_Detalhe.PreVendaDorvak"), QStringLiteral("Pre_Venda_Detalhe.Lote"),
      QStringLiteral("Pre_Venda_Detalhe.SincronizacaoDorvak")}},
};

class SchemaOnSqlite : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(SchemaOnSqlite, CreatesTheTablesItListsWithoutTheStartUpColumns) {
    QTemporaryDir dir;
    store::Connection connection(QString::fromLatin1(GetParam().name), true);
    connection.setDriver(QStringLiteral("SQLITE"));
    // The database is a new file in the test's own temporary folder, and setCreateIfMissing lets
    // it be created there.
    connection.setParams({QStringLiteral("PATH=") + QDir(dir.path()).filePath(QStringLiteral("schema.db"))});
    connection.setCreateIfMissing(true);
    createSchema(connection, GetParam().kind);

    const QStringList tables = schemaTables(GetParam().kind);
    for (const QString& table : GetParam().someTables)
        EXPECT_TRUE(tables.contains(table)) << table.toStdString();
    // SQLite's own tables, such as sqlite_sequence, are excluded, so equal counts mean
    // createSchema made exactly the listed tables.
    store::Query created(connection, QStringLiteral("SELECT COUNT(*) n FROM sqlite_master WHERE type = 'table' "
                                                    "AND name NOT LIKE 'sqlite%'"));
    created.exec();
    ASSERT_TRUE(created.next());
    EXPECT_EQ(created.integer(QStringLiteral("n")), tables.size());
    for (const QString& table : tables)
        EXPECT_TRUE(connection.table(table).exists()) << table.toStdString();
    for (const QString& pair : GetParam().startUpColumns) {
        // The first part is the table name and the second the column name.
        const QStringList parts = pair.split(u'.');
        EXPECT_EQ(connection.table(parts.at(0)).column(parts.at(1)), nullptr) << pair.toStdString();
    }
    // The tables exist now: a second creation is refused.
    EXPECT_THROW(createSchema(connection, GetParam().kind), store::DbError);
}

// Instances are named BackOffice, PointOfSale and Counter.
INSTANTIATE_TEST_SUITE_P(Databases, SchemaOnSqlite, ::testing::ValuesIn(cases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zelvar::demo::testing

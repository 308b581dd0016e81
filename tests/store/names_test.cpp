// Table and column names as the steps spell them: in any letter case, and the
// counter's tables read from the point of sale as mini.Table.
#include <gtest/gtest.h>

#include "store/table.h"
#include "store_test_helpers.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

using store::Query;
using store::Table;

// A value-parameterised suite: engine() and scratch() give the engine under test and its
// databases.
class NamesTest : public EngineTest {};

TEST_P(NamesTest, TableAndColumnNamesWorkInAnyLetterCase) {
    store::Connection& db = scratch().paf();
    run(db, QStringLiteral("CREATE TABLE ECF_Venda_Detalhe (ID INTEGER PRIMARY KEY, ID_ECF_Venda_Cabecalho INTEGER, "
                           "SincronizacaoCancelado VARCHAR(1))"));

    // Four spellings of one table. The loop adds one row per spelling with id 1 to 4, so after the
    // loop id is 4, and the final count of rows with ID_ECF_Venda_Cabecalho 7 must equal it.
    const char* spellings[] = {"ECF_Venda_Detalhe", "ECF_venda_detalhe", "ecf_venda_detalhe", "ECF_VENDA_DETALHE"};
    qint64 id = 0;
    for (const char* raw : spellings) {
        SCOPED_TRACE(raw);
        const QString spelling = QString::fromLatin1(raw);
        ++id;
        // A Table is built on each spelling. Its catalogue lookup must find the table created as
        // ECF_Venda_Detalhe.
        Table table(db, spelling);
        // Three columns, whatever spelling reached the catalogue.
        EXPECT_EQ(table.info().columns().size(), 3);
        // The insert's column names differ in case from the CREATE TABLE, and must still map to
        // its columns.
        table.insert({{QStringLiteral("id"), id}, {QStringLiteral("ID_ECF_VENDA_CABECALHO"), 7},
                      {QStringLiteral("sincronizacaocancelado"), QStringLiteral("X")}});

        // Both the table name in the SQL and the column in SET are spelt in a case the table never
        // used.
        Query::execute(db, QStringLiteral("UPDATE %1 SET sincronizacaoCANCELADO = :Marca WHERE id = :Id").arg(spelling),
                       {{QStringLiteral("Marca"), QStringLiteral("T")}, {QStringLiteral("Id"), id}});
        Query read(db, QStringLiteral("SELECT Id, SINCRONIZACAOCANCELADO FROM %1 WHERE iD = :id").arg(spelling));
        // The marker is written :id but bound as "ID", so binding must match markers without
        // regard to case.
        read.bind(QStringLiteral("ID"), id).exec();
        ASSERT_TRUE(read.next());
        // Result columns are found whatever case the query or the table used.
        EXPECT_EQ(read.text(QStringLiteral("SincronizacaoCancelado")), QStringLiteral("T"));
        // The selected column was spelt Id, but is read back as ID.
        EXPECT_EQ(read.integer(QStringLiteral("ID")), id);
    }
    // Every spelling reached the one table.
    EXPECT_EQ(integers(db, QStringLiteral("SELECT COUNT(*) FROM ecf_VENDA_Detalhe WHERE ID_ECF_Venda_Cabecalho = 7")),
              QList<qint64>{id});
}

// The presales live in the counter's database (balcao). The sales are on the point of sale, which
// must reach the presales under the prefix mini.
TEST_P(NamesTest, PointOfSaleQueriesReadTheCounterAsMini) {
    run(scratch().balcao(), QStringLiteral("CREATE TABLE Pre_Venda_Cabecalho (ID INTEGER PRIMARY KEY, "
                                           "Situacao VARCHAR(1), Valor DOUBLE)"));
    // Rows 13 ('E', 10.5) and 14 ('P', 20.0) are the only presales the joins below can match.
    Table presales(scratch().balcao(), QStringLiteral("Pre_Venda_Cabecalho"));
    presales.insert({{QStringLiteral("ID"), 13}, {QStringLiteral("Situacao"), QStringLiteral("E")}, {QStringLiteral("Valor"), 10.5}});
    presales.insert({{QStringLiteral("ID"), 14}, {QStringLiteral("Situacao"), QStringLiteral("P")}, {QStringLiteral("Valor"), 20.0}});

    run(scratch().paf(), QStringLiteral("CREATE TABLE ECF_Venda_Cabecalho (ID INTEGER PRIMARY KEY, "
                                        "ID_Pre_Venda INTEGER, COO INTEGER)"));
    Table sales(scratch().paf(), QStringLiteral("ECF_Venda_Cabecalho"));
    sales.insert({{QStringLiteral("ID"), 1}, {QStringLiteral("ID_Pre_Venda"), 13}, {QStringLiteral("COO"), 501}});
    sales.insert({{QStringLiteral("ID"), 2}, {QStringLiteral("ID_Pre_Venda"), 14}, {QStringLiteral("COO"), 502}});
    // Sale 3 has no presale, so only a LEFT JOIN can return it.
    sales.insert({{QStringLiteral("ID"), 3}, {QStringLiteral("ID_Pre_Venda"), QVariant()}, {QStringLiteral("COO"), 503}});

    struct JoinCase {
        const char* name;
        store::Connection* connection;
        const char* sql;
        QList<qint64> expected;
    };
    // Traced with :Situacao = 'E'. The inner join keeps only presale 13, giving COO 501. The left
    // join keeps sale 2, whose presale is 'P', and sale 3, which has none, giving 502 and 503. The
    // subquery takes presale 13 for 'E' and presale 14 for Valor > 15, giving 501 and 502.
    const JoinCase cases[] = {
        {"inner join on PAF2", &scratch().paf2(),
         "SELECT V.COO FROM ECF_Venda_Cabecalho V JOIN mini.Pre_Venda_Cabecalho P ON P.ID = V.ID_Pre_Venda "
         "WHERE P.Situacao = :Situacao ORDER BY V.COO",
         {501}},
        {"left join on PAF, other letter case", &scratch().paf(),
         "SELECT v.coo FROM ecf_venda_cabecalho v LEFT JOIN MINI.pre_venda_cabecalho p ON p.id = v.id_pre_venda "
         "WHERE p.ID IS NULL OR p.Situacao <> :Situacao ORDER BY v.COO",
         {502, 503}},
        {"subquery on PAF2", &scratch().paf2(),
         "SELECT COO FROM ECF_Venda_Cabecalho WHERE ID_Pre_Venda IN "
         "(SELECT ID FROM mini.Pre_Venda_Cabecalho WHERE Situacao = :Situacao OR Valor > 15) ORDER BY COO",
         {501, 502}},
    };
    // Each case runs on its own connection, PAF or PAF2, with the same binding. The results are
    // compared in their ORDER BY order.
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(integers(*c.connection, QString::fromLatin1(c.sql), {{QStringLiteral("Situacao"), QStringLiteral("E")}}),
                  c.expected);
    }
}

ZELVAR_INSTANTIATE_FOR_ENGINES(NamesTest);

}  // namespace
}  // namespace zelvar::test

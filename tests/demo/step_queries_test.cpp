/*
 * Checks that a fresh demo gives every synchronizer step something to do, on SQLite and, when a
 * port is set, on MariaDB. Both tests add the start-up columns first. One test goes through the
 * program's own readers and query texts: installation number, waiting receipts, their payments,
 * pending cancellations and the stock recount. The other runs a fixed list of step selections with
 * their parameter values and expects a first row from each. A DbError becomes a test failure
 * carrying the step's name, so later steps still run.
 */
#include <gtest/gtest.h>

#include "app/installation_number.h"
#include "demo_engines.h"
#include "export/stock_export.h"
#include "sales/cancellations.h"
#include "sales/payments.h"
#include "sales/waiting_receipts.h"
#include "store/error.h"
#include "store/query.h"

namespace zelvar::demo::testing {
namespace {

// Picks which of the demo's three connections a selection runs on.
enum class Db { BackOffice, PointOfSale, Counter };

// A selection of a step in the form the original statements give it (ISNULL
// written COALESCE, which both engines know), with its parameter values: a
// fresh demo must give each at least one row, so that a demo run shows every
// step at work. The steps whose statements are reachable from outside are
// asked through their own code below; the others run on the demo in the
// session tests (once_demo.sh), which check what they wrote.
struct StepQuery {
    // Used as the SCOPED_TRACE label, so a failure names its step.
    const char* name;
    Db db;
    // Stored as UTF-8 and read back with fromUtf8, because some statements contain non-ASCII text.
    const char* sql;
    // Each entry is bound by name to the placeholder with the same name.
    QVariantHash parameters;
};

// Lower bounds for the parameters: a row is selected only when its date is later than these.
const QDateTime zeroDate(QDate(1899, 12, 30), QTime(0, 0));
const QDateTime floorDate(QDate(1980, 1, 1), QTime(0, 0));

// In OrderItems the unit price subtracts the item's share of the order discount, then the item and
// order percentage discounts. For example, with price 10, quantity 2, DescontoValor 4, order total
// 40 and DescontoItem 10: (20 − 20·4/40)/2 = 9, then 9 − 1 = 8.00.
const QList<StepQuery> queries{
    {"Users",
     Db::BackOffice,
     "SELECT Splash.Nome, Splash.Senha, Splash.Administrador, Splash.Sincronizacao, Cad_Vendedor.Vendedor, "
     "Cad_Vendedor.Comissao, Cad_Vendedor.Fone, Cad_Vendedor.Celular FROM Splash LEFT JOIN Cad_Vendedor "
     "ON Splash.VendedorCRM = Cad_Vendedor.Vendedor WHERE Cad_Vendedor.Vendedor IS NOT NULL",
     {}},
    {"Sellers",
     Db::BackOffice,
     "SELECT Cad_vendedor.Vendedor, Cad_vendedor.Nome, Cad_vendedor.Sincronizacao, Cad_Vendedor.Comissao, "
     "Cad_Vendedor.Fone, Cad_Vendedor.Celular FROM Cad_Vendedor WHERE Sincronizacao > :SincronizacaoMaxima "
     "AND Inativo = 'F'",
     {{"SincronizacaoMaxima", zeroDate}}},
    {"Clients",
     Db::BackOffice,
     "SELECT * FROM Cad_Clientes WHERE CCorrente = 'F' AND Bloqueio = 'F' AND Sincronizacao > "
     ":SincronizacaoMaxima "
     "AND Cliente IS NOT NULL",
     {{"SincronizacaoMaxima", zeroDate}}},
    {"DailyMasters",
     Db::PointOfSale,
     "SELECT * FROM Sintegra_60M INNER JOIN ECF_Impressora ON Sintegra_60M.Numero_Equipamento = "
     "ECF_Impressora.Numero "
     "WHERE DATA_EMISSAO > :Data",
     {{"Data", floorDate}}},
    {"DailyRates",
     Db::PointOfSale,
     "SELECT Sintegra_60M.Data_Emissao, Sintegra_60M.Numero_Serie_ECF, Sintegra_60A.Situacao_Tributaria, "
     "Sintegra_60A.Valor "
     "FROM Sintegra_60A INNER JOIN Sintegra_60M ON Sintegra_60A.ID_Sintegra_60M = Sintegra_60M.Id WHERE "
     "Data_Emissao > :Data",
     {{"Data", floorDate}}},
    {"OpenOrders",
     Db::BackOffice,
     "SELECT Cad_Clientes.IBGECidade, Cad_Clientes.CEP, Cad_Clientes.Endereco, Cad_Clientes.Bairro, "
     "Cad_Clientes.Cidade, "
     "Cad_Clientes.UF, Pedidos.Cliente, Pedidos.Documento, Pedidos.Cliente, Pedidos.Chave, Pedidos.Emissao, "
     "Cad_Clientes.Nome, "
     "Cad_Clientes.Fantasia, Cad_Clientes.EMail, Cad_Clientes.Tipo, Cad_Clientes.CGC, "
     "Cad_Clientes.Inscricao, Cad_Clientes.DSP, "
     "Cad_Clientes.Contato, Cad_Clientes.Fone, Cad_Clientes.Fax, Cad_Clientes.RefComercial1, "
     "SUM(ABS(MovimentoPedidos.Quantidade) * MovimentoPedidos.Preco) - COALESCE(Pedidos.DescontoValor, 0) "
     "Total "
     "FROM Pedidos INNER JOIN Cad_Clientes ON Pedidos.Cliente = Cad_Clientes.Cliente INNER JOIN "
     "MovimentoPedidos "
     "ON Pedidos.Chave = MovimentoPedidos.Chave1 WHERE Pedidos.Sincronizacao > :Sincronizacao AND "
     "Pedidos.Cancelado IS NULL "
     "AND Pedidos.ER = 'T' AND MovimentoPedidos.Tipo = 'Saída2' AND Pedidos.Atendido = 'F' GROUP BY "
     "Cad_Clientes.IBGECidade, "
     "Cad_Clientes.CEP, Cad_Clientes.Endereco, Cad_Clientes.Bairro, Cad_Clientes.Cidade, Cad_Clientes.UF, "
     "Pedidos.DescontoValor, Pedidos.Documento, Pedidos.Cliente, Pedidos.Chave, Pedidos.Emissao, "
     "Cad_Clientes.Nome, "
     "Cad_Clientes.Fantasia, Cad_Clientes.EMail, Cad_Clientes.Tipo, Cad_Clientes.CGC, "
     "Cad_Clientes.Inscricao, "
     "Cad_Clientes.DSP, Cad_Clientes.Contato, Cad_Clientes.Fone, Cad_Clientes.Fax, "
     "Cad_Clientes.RefComercial1",
     {{"Sincronizacao", zeroDate}}},
    {"OrderItems",
     Db::BackOffice,
     "SELECT MovimentoPedidos.Lote, Pedidos.Documento, MovimentoPedidos.Chave1, MovimentoPedidos.Chave2, "
     "MovimentoPedidos.Produto, MovimentoPedidos.Quantidade, Cad_Produtos.Unidade, "
     "Cad_Produtos.CodigoBarras, "
     "Cad_Produtos.PIS, Cad_Produtos.Cofins, Cad_Produtos.ISS, Cad_Produtos.Descricao, Cad_Produtos.Minimo, "
     "Cad_Produtos.Maximo, Cad_Produtos.CF, MovimentoPedidos.IPI, MovimentoPedidos.ICMS, Cad_Produtos.ST, "
     "Cad_Produtos.Transparencia, Round((ABS(MovimentoPedidos.Preco * MovimentoPedidos.Quantidade) - "
     "MovimentoPedidos.Quantidade * MovimentoPedidos.Preco * COALESCE(Pedidos.DescontoValor, 0) / (SELECT "
     "SUM(M1.Quantidade * M1.Preco) FROM MovimentoPedidos M1 WHERE M1.Chave1 = MovimentoPedidos.Chave1)) / "
     "ABS(Quantidade) - "
     "COALESCE(MovimentoPedidos.Preco * MovimentoPedidos.DescontoItem / 100, 0) - "
     "COALESCE(MovimentoPedidos.Preco * "
     "Pedidos.DescontoPer / 100, 0), 2) Preco FROM MovimentoPedidos INNER JOIN Pedidos ON "
     "MovimentoPedidos.Chave1 = "
     "Pedidos.Chave INNER JOIN Cad_Produtos ON MovimentoPedidos.Produto = Cad_Produtos.Produto WHERE "
     "MovimentoPedidos.Sincronizacao > :Sincronizacao AND Pedidos.Cancelado IS NULL AND Pedidos.ER = 'T' "
     "AND Tipo = 'Saída2' AND Pedidos.Atendido = 'F' AND Cad_Produtos.Produto <> '' AND "
     "MovimentoPedidos.Preco > 0",
     {{"Sincronizacao", zeroDate}}},
    {"PendingPreSaleLines",
     Db::Counter,
     "SELECT ID FROM Pre_Venda_Detalhe WHERE Id_Pre_Venda_Cabecalho IN (SELECT ID FROM Pre_Venda_Cabecalho "
     "WHERE Situacao = 'P')",
     {}},
    {"OrderLinesKept",
     Db::BackOffice,
     "SELECT Chave2 FROM MovimentoPedidos WHERE ER = 'T' AND Chave2 IN (SELECT Chave2 FROM PDV)",
     {}},
};

// MariaDB instances are skipped when no test server port is set.
class StepQueries : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Mariadb && mariadbPort() == 0)
            GTEST_SKIP() << "ZELVAR_TEST_MYSQL_PORT is not set";
    }
};

// The rows of one of the program's own queries.
qint64 rowsOf(store::Connection& db, const QString& sql, const QVariantHash& parameters = {}) {
    // Each parameter is bound by name, then the rows are counted by stepping through them; a
    // selection with no rows gives 0.
    store::Query query(db, sql);
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        query.bind(it.key(), it.value());
    query.exec();
    qint64 rows = 0;
    while (query.next())
        ++rows;
    return rows;
}

// The sales import's own reading of a fresh demo: receipts waiting, some from
// pre-sales, their payment totals and instalments, a cancellation pending; the
// installation number and the stock recount as the steps read them.
TEST_P(StepQueries, TheProgramsOwnQueriesFindWorkInAFreshDemo) {
    DemoInstallation demo(GetParam());
    demo.addStartupColumns();
    // Only that the installation number can be read is checked, not its value.
    EXPECT_NO_THROW(app::readInstallationNumber(demo.backOffice));

    const QList<sales::Receipt> waiting = sales::readWaitingReceipts(demo.pointOfSale);
    ASSERT_FALSE(waiting.isEmpty());
    QList<qint64> ids;
    bool fromPreSale = false;
    for (const sales::Receipt& receipt : waiting) {
        ids << receipt.ID;
        // Any receipt with a pre-sale number above 0 counts as coming from a pre-sale.
        fromPreSale = fromPreSale || receipt.ID_ECF_Pre_Venda_Cabecalho > 0;
    }
    EXPECT_TRUE(fromPreSale) << "no waiting receipt comes from a pre-sale";
    sales::PaymentSource payments(demo.pointOfSale);
    // The payments are read for exactly the waiting receipts' IDs, and at least one of them must
    // have instalments.
    const QHash<qint64, sales::ReceiptPayments> paid = payments.read(ids);
    EXPECT_FALSE(paid.isEmpty());
    bool instalments = false;
    for (const sales::ReceiptPayments& receipt : paid)
        instalments = instalments || !receipt.instalments.isEmpty();
    EXPECT_TRUE(instalments) << "no waiting receipt was paid in instalments";

    // The cancellation query takes no parameters and must find at least one pending cancellation.
    EXPECT_GT(rowsOf(demo.pointOfSale, sales::pendingCancellationsSql()), 0);
    EXPECT_GT(rowsOf(demo.backOffice, exporting::stockRecountSql(),
                     {{QStringLiteral("Data"), QDateTime(QDate(1899, 12, 30), QTime(0, 0))}}),
              0);
}

TEST_P(StepQueries, EveryStepsSelectionFindsWorkInAFreshDemo) {
    DemoInstallation demo(GetParam());
    demo.addStartupColumns();
    // SCOPED_TRACE adds the step's name to every failure raised inside the loop body.
    for (const StepQuery& step : queries) {
        SCOPED_TRACE(step.name);
        // Any value other than BackOffice or PointOfSale selects the counter.
        store::Connection& db = step.db == Db::BackOffice    ? demo.backOffice
                                : step.db == Db::PointOfSale ? demo.pointOfSale
                                                             : demo.counter;
        // The try is per step, so a statement one engine refuses fails that step only and the loop
        // goes on.
        try {
            store::Query query(db, QString::fromUtf8(step.sql));
            for (auto it = step.parameters.constBegin(); it != step.parameters.constEnd(); ++it)
                query.bind(it.key(), it.value());
            query.exec();
            // One row is enough to show the step has work.
            EXPECT_TRUE(query.next()) << "no rows";
        } catch (const store::DbError& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
}

// Instance names end in "SQLite" or "MariaDB" through engineName.
INSTANTIATE_TEST_SUITE_P(Engines, StepQueries, ::testing::Values(Engine::Sqlite, Engine::Mariadb),
                         [](const auto& test) { return engineName(test.param); });

}  // namespace
}  // namespace zelvar::demo::testing

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "app/step_registry.h"
#include "demo_test.h"
#include "export/client_rows.h"
#include "export/pending_movements.h"
#include "export/simulated_products.h"
#include "sales/daily_summaries.h"
#include "sales/imported_receipts.h"

namespace zelvar::audit::testing {
namespace {

// What every step moved, table by table: "Produtos: Produto (PAF): 0+1-0".
QStringList planOf(const QList<std::pair<app::StepId, sync::StepReport>>& reports) {
    QStringList plan;
    for (const auto& [id, report] : reports) {
        QString line = app::stepName(id) + t(": ");
        for (const sync::TableCounts& table : report.tables())
            line += t("%1 %2+%3~%4-%5; ")
                        .arg(table.table)
                        .arg(table.read)
                        .arg(table.inserted)
                        .arg(table.updated)
                        .arg(table.deleted);
        plan << line + report.error;
    }
    return plan;
}

// The test server, where it holds a database of the installation: its count
// of write statements of every session, and its general log of the
// statements every session sent.
class TestServer {
public:
    TestServer() : port_(qEnvironmentVariableIntValue("ZELVAR_TEST_MYSQL_PORT")) {}

    qint64 writes() {
        return number(
            t("SELECT SUM(VARIABLE_VALUE) FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME IN "
              "('COM_INSERT', 'COM_INSERT_SELECT', 'COM_UPDATE', 'COM_UPDATE_MULTI', 'COM_DELETE', "
              "'COM_DELETE_MULTI', 'COM_REPLACE', 'COM_REPLACE_SELECT', 'COM_LOAD', 'COM_CREATE_TABLE', "
              "'COM_ALTER_TABLE', 'COM_DROP_TABLE', 'COM_CREATE_INDEX', 'COM_TRUNCATE')"));
    }

    // Starts the general log afresh, in a table.
    void startLog() {
        for (const char* sql : {"SET GLOBAL general_log = 0", "SET GLOBAL log_output = 'TABLE'",
                                "TRUNCATE TABLE mysql.general_log", "SET GLOBAL general_log = 1"})
            number(t(sql));
    }

    // Stops the log; the statements it holds that write, prepared or run.
    qint64 stopLogAndCountWrites() {
        number(t("SET GLOBAL general_log = 0"));
        return number(
            t("SELECT COUNT(*) FROM mysql.general_log WHERE command_type IN ('Query', 'Prepare', "
              "'Execute') AND UPPER(CONVERT(argument USING utf8mb4)) REGEXP "
              "'^[[:space:]]*(INSERT|UPDATE|DELETE|REPLACE|CREATE|ALTER|DROP|LOAD|TRUNCATE)'"));
    }

private:
    qint64 number(const QString& sql) {
        if (port_ == 0)
            return 0;
        const QString name = QUuid::createUuid().toString();
        qint64 value = 0;
        {
            QSqlDatabase server = QSqlDatabase::addDatabase(t("QMYSQL"), name);
            server.setHostName(t("127.0.0.1"));
            server.setPort(port_);
            server.setUserName(t("root"));
            if (!server.open())
                throw std::runtime_error("the test server does not answer");
            QSqlQuery query(server);
            if (!query.exec(sql))
                throw std::runtime_error(query.lastError().text().toStdString());
            if (query.next())
                value = query.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase(name);
        return value;
    }

    int port_;
};

// A synchronized demo installation in which the back office and the till
// then changed: the dry run's plan, and the next real cycle's report.
class DryRunTest : public DemoTest {
protected:
    QList<std::pair<app::StepId, sync::StepReport>> cycle() {
        QList<std::pair<app::StepId, sync::StepReport>> reports;
        for (app::StepId id : app::kAllSteps) {
            std::unique_ptr<sync::Step> step = app::makeStep(id);
            sync::StepContext context{db(),         NFECF, ManterOS, clock, [](const QString&) {},
                                      std::nullopt, {},    {}};
            try {
                step->run(context);
            } catch (const std::exception& error) {
                context.report.error = QString::fromUtf8(error.what());
            }
            reports.append({id, std::move(context.report)});
        }
        return reports;
    }

    void simulate(bool simulates) {
        for (store::Connection* connection : {&db().confeccao, &db().paf, &db().balcao, &db().paf2})
            connection->setSimulatesWrites(simulates);
        if (simulates) {
            exporting::keepPendingMovements(db().confeccao);
            exporting::keepSimulatedClients(db());
            exporting::keepSimulatedProducts(db());
        }
    }

    // Every row of the tables the steps write, as text.
    QString contents() {
        QString all;
        const QList<std::pair<store::Connection*, const char*>> tables{
            {&db().confeccao, "Cad_Produtos"},  {&db().confeccao, "Cad_Empresa"},
            {&db().confeccao, "Splash"},        {&db().confeccao, "Cad_Vendedor"},
            {&db().confeccao, "Cad_Clientes"},  {&db().confeccao, "Estoque"},
            {&db().confeccao, "Faturamento"},   {&db().confeccao, "CAReceber"},
            {&db().confeccao, "Numeracao"},     {&db().confeccao, "Pedidos"},
            {&db().confeccao, "PDV"},           {&db().paf, "Produto"},
            {&db().paf, "ECF_Empresa"},         {&db().paf, "ECF_Funcionario"},
            {&db().paf, "ECF_Operador"},        {&db().paf, "Cliente"},
            {&db().paf, "ECF_Venda_Cabecalho"}, {&db().balcao, "Produto"},
            {&db().balcao, "Empresa"},          {&db().balcao, "Usuario"},
            {&db().balcao, "Pessoa"},           {&db().balcao, "Pre_Venda_Cabecalho"},
            {&db().balcao, "Pre_Venda_Detalhe"}};
        for (const auto& [connection, table] : tables) {
            all += t(table) + u'\n';
            for (const store::Record& row : test::rowsOf(*connection, t(table))) {
                for (int i = 0; i < row.qtRecord().count(); ++i)
                    all += row.qtRecord().value(i).toString() + u'|';
                all += u'\n';
            }
        }
        return all;
    }

    // A price raised in the back office, an order item's price changed and a
    // quantity off at the till, each as the back office or the till leaves it.
    void plantChanges() {
        store::Databases& d = db();
        const QDateTime changed = clock.now().addSecs(-30);
        execute(
            d.confeccao,
            t("UPDATE Cad_Produtos SET Preco_Tabela = Preco_Tabela + 2.5, Sincronizacao = :S WHERE Produto = "
              "(SELECT MIN(Produto) FROM Cad_Produtos WHERE Tabela = 'T' AND Inativo = 'F' AND Preco_Tabela "
              "> 0)"),
            {{t("S"), changed}});
        execute(d.confeccao,
                t("UPDATE MovimentoPedidos SET Preco = Preco + 1, Sincronizacao = :S WHERE Chave2 = "
                  "(SELECT MIN(Chave2) FROM MovimentoPedidos WHERE Tipo = 'Saída2')"),
                {{t("S"), changed}});
        execute(d.paf, t("UPDATE Produto SET Qtd_Estoque = Qtd_Estoque + 3 WHERE Codigo_Interno = "
                         "(SELECT MAX(Codigo_Interno) FROM Produto WHERE Qtd_Estoque IS NOT NULL)"));
    }

    // Changes the back office made without a stamp, as it leaves new and
    // edited rows: a product's price, a seller's commission, a user, and a
    // client let out of its block.
    void plantUnstampedChanges() {
        store::Databases& d = db();
        execute(d.confeccao, t("UPDATE Cad_Produtos SET Preco_Tabela = Preco_Tabela + 3.75, Sincronizacao = "
                               "NULL WHERE Produto = "
                               "(SELECT MAX(Produto) FROM Cad_Produtos WHERE Tabela = 'T' AND Inativo = 'F' "
                               "AND Preco_Tabela > 0)"));
        execute(d.confeccao,
                t("UPDATE Cad_Vendedor SET Comissao = Comissao + 1, Sincronizacao = NULL WHERE Vendedor = "
                  "(SELECT MIN(Vendedor) FROM Cad_Vendedor WHERE Inativo = 'F')"));
        execute(d.confeccao,
                t("UPDATE Splash SET Sincronizacao = NULL WHERE Nome = (SELECT MIN(Nome) FROM Splash)"));
        execute(d.confeccao,
                t("UPDATE Cad_Clientes SET Bloqueio = 'F', Sincronizacao = NULL WHERE Cliente = "
                  "(SELECT MIN(Cliente) FROM Cad_Clientes WHERE Bloqueio = 'T' AND CCorrente = 'F')"));
    }

    // A receipt imported before that never reached the back office: its rows
    // and its record gone, its mark at the till cleared.
    void loseAnImportedReceipt() {
        store::Databases& d = db();
        const QString records = QString::fromLatin1(sales::importRecordTable);
        const QList<store::Record> imported = test::rows(
            d.confeccao, t("SELECT ID_ECF_Venda_Cabecalho, Chave FROM %1 ORDER BY COO").arg(records));
        ASSERT_FALSE(imported.isEmpty());
        const QString key = imported.first().text(t("Chave"));
        for (const char* sql :
             {"DELETE FROM Estoque WHERE Chave1 = :K", "DELETE FROM Faturamento WHERE Chave = :K",
              "DELETE FROM CAReceber WHERE Chave = :K"})
            execute(d.confeccao, t(sql), {{t("K"), key}});
        execute(d.confeccao, t("DELETE FROM %1 WHERE Chave = :K").arg(records), {{t("K"), key}});
        execute(d.paf, t("UPDATE ECF_Venda_Cabecalho SET Sincronizado = NULL WHERE ID = :I"),
                {{t("I"), imported.first().integer(t("ID_ECF_Venda_Cabecalho"))}});
    }

    // The plan of a dry run, checking that it wrote nothing.
    QStringList dryRun() {
        const QString before = contents();
        server.startLog();
        const qint64 writesBefore = server.writes();
        simulate(true);
        const QStringList plan = planOf(cycle());
        simulate(false);
        EXPECT_EQ(server.stopLogAndCountWrites(), 0) << "the general log holds a write statement";
        EXPECT_EQ(server.writes(), writesBefore) << "a write statement reached the test server";
        EXPECT_EQ(contents(), before) << "the dry run changed a row";
        return plan;
    }

    TestServer server;

    void synchronizeTwice() {
        cycle();
        clock.advance(60);
        cycle();
        clock.advance(60);
    }
};

TEST_P(DryRunTest, ThePlanIsWhatTheNextCycleDoesAndNothingIsWritten) {
    synchronizeTwice();
    plantChanges();
    const QStringList plan = dryRun();
    server.startLog();
    const qint64 writesBefore = server.writes();
    const QStringList done = planOf(cycle());
    const qint64 logged = server.stopLogAndCountWrites();
    if (engine() == test::Engine::MariaDb) {
        EXPECT_GT(server.writes(), writesBefore) << "the server's count sees the real cycle's writes";
        EXPECT_GT(logged, 0) << "the general log sees the real cycle's writes";
    }
    EXPECT_EQ(plan.join(u'\n').toStdString(), done.join(u'\n').toStdString());
    for (const char* moved :
         {"Produto (PAF) 0+0~1-0", "Produto (balcão) 0+0~1-0", "Pre_Venda_Detalhe (balcão) 0+0~1-0"})
        EXPECT_TRUE(done.join(u'\n').contains(t(moved))) << moved << " in\n"
                                                         << done.join(u'\n').toStdString();
}

// Rows the back office left without a stamp are stamped by the real run and
// copied in the same run; the dry run, which stamps nothing, takes them as
// stamped.
TEST_P(DryRunTest, RowsWithoutAStampAreInThePlanAsInTheRun) {
    synchronizeTwice();
    plantUnstampedChanges();
    const QStringList plan = dryRun();
    const QStringList done = planOf(cycle());
    EXPECT_EQ(plan.join(u'\n').toStdString(), done.join(u'\n').toStdString());
    const QString all = done.join(u'\n');
    for (const char* moved :
         {"Splash (retaguarda) 6+0~1-0", "Usuario (balcão) 0+1~0-1", "Cad_Vendedor (retaguarda) 4+0~1-0",
          "Cad_Clientes (retaguarda) 1+0~1-0", "Produto (PAF) 0+0~1-0"})
        EXPECT_TRUE(all.contains(t(moved))) << moved << " in\n" << all.toStdString();
}

// A receipt that never reached the back office: the sales step imports it,
// and the stock step, after it, recounts with its movements; the dry run's
// stock step counts the movements the sales step would have written.
TEST_P(DryRunTest, AReceiptWaitingIsInTheSalesAndTheStockPlans) {
    synchronizeTwice();
    loseAnImportedReceipt();
    const QStringList plan = dryRun();
    const QStringList done = planOf(cycle());
    EXPECT_EQ(plan.join(u'\n').toStdString(), done.join(u'\n').toStdString());
    EXPECT_TRUE(done.join(u'\n').contains(t("ECF_Venda_Cabecalho (PAF) 0+0~1-0")))
        << done.join(u'\n').toStdString();
}

// A client of an open order that the counter no longer knows: the clients
// step creates it, and the pre-sales step, after it, finds it; the dry run's
// pre-sales step finds the client the clients step would have created.
TEST_P(DryRunTest, AClientTheClientsStepCreatesIsFoundByThePreSalesPlan) {
    synchronizeTwice();
    store::Databases& d = db();
    const QList<store::Record> orders = test::rows(
        d.confeccao,
        t("SELECT p.Chave, p.Cliente FROM Pedidos p INNER JOIN Cad_Clientes c ON p.Cliente = c.Cliente "
          "WHERE p.Atendido = 'F' AND p.Cancelado IS NULL AND p.ER = 'T' AND c.CCorrente = 'F' AND "
          "c.Bloqueio = 'F' AND EXISTS (SELECT 1 FROM MovimentoPedidos m WHERE m.Chave1 = p.Chave AND "
          "m.Tipo = 'Saída2') ORDER BY p.Chave"));
    ASSERT_FALSE(orders.isEmpty());
    const QString client = orders.first().text(t("Cliente"));
    execute(d.balcao, t("UPDATE Pessoa SET ClienteDorvak = NULL WHERE ClienteDorvak = :C"),
            {{t("C"), client}});
    execute(d.confeccao, t("UPDATE Cad_Clientes SET Sincronizacao = NULL WHERE Cliente = :C"),
            {{t("C"), client}});
    execute(d.confeccao,
            t("UPDATE MovimentoPedidos SET Sincronizacao = :S WHERE Chave1 = :K AND Tipo = 'Saída2'"),
            {{t("S"), clock.now().addSecs(-30)}, {t("K"), orders.first().text(t("Chave"))}});

    const QStringList plan = dryRun();
    const QStringList done = planOf(cycle());
    EXPECT_EQ(plan.join(u'\n').toStdString(), done.join(u'\n').toStdString());
    EXPECT_TRUE(
        done.join(u'\n').contains(t("Clientes: Cad_Clientes (retaguarda) 1+0~1-0; Pessoa (balcão) 0+1~0-0")))
        << done.join(u'\n').toStdString();
}

// A product of an open order that the till and the counter no longer know
// by its code: the products step adds it to both, the stock step writes its
// quantity and the pre-sales step finds it at the counter; the dry run's
// later steps find the product the products step would have added.
TEST_P(DryRunTest, AProductTheProductsStepAddsIsFoundByTheLaterPlans) {
    synchronizeTwice();
    store::Databases& d = db();
    const QList<store::Record> items = test::rows(
        d.confeccao,
        t("SELECT m.Chave1, m.Produto FROM MovimentoPedidos m INNER JOIN Pedidos p ON p.Chave = m.Chave1 "
          "INNER JOIN Cad_Produtos c ON c.Produto = m.Produto WHERE p.Atendido = 'F' AND p.Cancelado IS "
          "NULL AND p.ER = 'T' AND m.Tipo = 'Saída2' AND c.Tabela = 'T' AND c.Inativo = 'F' AND "
          "c.Preco_Tabela > 0 ORDER BY m.Chave2"));
    ASSERT_FALSE(items.isEmpty());
    const QString product = items.first().text(t("Produto"));
    for (store::Connection* target : {&d.paf, &d.balcao})
        execute(*target, t("UPDATE Produto SET CODIGO_INTERNO = 'SUMIU1' WHERE CODIGO_INTERNO = :P"),
                {{t("P"), product}});
    execute(d.confeccao, t("UPDATE Cad_Produtos SET Sincronizacao = NULL WHERE Produto = :P"),
            {{t("P"), product}});
    execute(d.confeccao,
            t("UPDATE MovimentoPedidos SET Sincronizacao = :S WHERE Chave1 = :K AND Tipo = 'Saída2'"),
            {{t("S"), clock.now().addSecs(-30)}, {t("K"), items.first().text(t("Chave1"))}});

    const QStringList plan = dryRun();
    const QStringList done = planOf(cycle());
    EXPECT_EQ(plan.join(u'\n').toStdString(), done.join(u'\n').toStdString());
    EXPECT_TRUE(done.join(u'\n').contains(t("Produto (PAF) 0+1~0-0"))) << done.join(u'\n').toStdString();
}

TEST_P(DryRunTest, AWriteThatSlipsPastTheSimulationFailsInsteadOfWriting) {
    simulate(true);
    const QString before = contents();
    EXPECT_THROW(db().paf.beforeStatement(t("UPDATE Produto SET Qtd_Estoque = 1")), store::DbError);
    store::Query update(db().paf, t("UPDATE Produto SET Qtd_Estoque = 5 WHERE Qtd_Estoque IS NOT NULL"));
    update.exec();
    EXPECT_GT(update.rowsAffected(), 0) << "counted as the engine would, without being sent";
    simulate(false);
    EXPECT_EQ(contents(), before);
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(DryRunTest);

}  // namespace
}  // namespace zelvar::audit::testing

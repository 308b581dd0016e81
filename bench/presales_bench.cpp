// The pre-sales step on MariaDB: 20,000 open back-office orders of 5 items
// and 50,000 back-office clients (most of the orders' clients already in the
// counter, a few hundred to create). The first run into an empty counter,
// beside LOAD DATA LOCAL INFILE of the same header and line rows; a run with
// nothing changed; a run after 100 orders changed. With
// ZELVAR_BENCH_STATEMENTS=1 each run also lists the statement shapes that
// took the most time.

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/schema_upgrade.h"
#include "bench.h"
#include "demo/installation.h"
#include "presale/presale_step.h"
#include "raw_load.h"
#include "statement_tally.h"
#include "sync/clock.h"
#include "sync/step.h"

namespace zelvar::bench {

namespace {

constexpr int openOrders = 20000;
constexpr int itemsPerOrder = 5;
constexpr int backOfficeClients = 50000;
// Orders go to this many clients (a third of them with two orders); each
// fiftieth of these is missing from the counter and the point of sale.
constexpr int orderClients = 15000;
// The changed orders are spread evenly: 20,000 / 100 puts them 200 apart (see changeOrders).
constexpr int changedOrders = 100;
// Added to one item's price in each changed order, so its arrival in the counter shows as a higher
// price.
constexpr double changedPriceStep = 1.37;
// The goals: a first run within this many times LOAD DATA of its rows; a run
// with nothing changed of a handful of statements and a few milliseconds,
// whatever the number of open orders.
constexpr int firstRunGoal = 3;
constexpr int idleStatementsGoal = 10;
constexpr int idleMillisecondsGoal = 10;

// Order m goes to client (m mod 15000) * 3 + 1: orders 0 to 14999 take clients 1, 4, … 44998, all
// below backOfficeClients, and orders 15000 to 19999 repeat the first 5000 of them, giving those
// clients a second order.
int clientOfOrder(int order) {
    return (order % orderClients) * 3 + 1;
}
// Of the order clients 3m + 1, this holds just when m is a multiple of 50: order 0's client 1 and
// order 50's client 151 are missing, order 1's client 4 is not.
bool clientMissing(int client) {
    return client % 50 == 1;
}
// Codes are client + 1 padded to five digits: client 1 is "00002", client 49999 is "50000".
QString clientCode(int client) {
    return QStringLiteral("%1").arg(client + 1, 5, 10, QChar(u'0'));
}
// Order 0 has key "00001", order 19999 has "20000".
QString orderKey(int order) {
    return QStringLiteral("%1").arg(order + 1, 5, 10, QChar(u'0'));
}
// Plain digits, and one in ten with a prefix the reduction drops.
QString orderDocument(int order) {
    // Order 4 gets "PV-5", order 5 gets "6".
    return order % 10 == 4 ? QStringLiteral("PV-%1").arg(order + 1) : QString::number(order + 1);
}
int itemKey(int order, int n) {
    // Unique while n stays below 10: order 0 item 2 is 12, order 19999 item 4 is 200004.
    return (order + 1) * 10 + n;
}

// The first 15000 orders reach each order client exactly once, so nothing is counted twice; with
// the numbers above the count is 300.
int expectedNewClients() {
    int missing = 0;
    for (int m = 0; m < std::min(openOrders, orderClients); ++m)
        missing += clientMissing(clientOfOrder(m));
    return missing;
}

// Back-office products the counter and the point of sale hold under one ID.
QStringList mirroredProducts(RawConnection& backOffice, const demo::ServerInstallation& server) {
    // Products found in both the counter and the point of sale with the same ID, empty codes left
    // out, in code order so the list is the same from run to run.
    QSqlQuery rows = backOffice.run(
        QStringLiteral(
            "SELECT c.Produto FROM Cad_Produtos c JOIN %1.Produto m ON m.CODIGO_INTERNO = c.Produto "
            "JOIN %2.Produto p ON p.CODIGO_INTERNO = c.Produto AND p.ID = m.ID "
            "WHERE c.Produto <> '' ORDER BY c.Produto")
            .arg(server.counter, server.pointOfSale));
    QStringList codes;
    while (rows.next())
        codes << rows.value(0).toString();
    if (codes.size() < 40)
        throw std::runtime_error("a instalação de teste tem poucos produtos espelhados");
    return codes;
}

// Values follow the column order of the Cad_Clientes load in writeClients: index 0 the code, 4 the
// type, 5 the document, 12 to 16 the address, 20 the stamp. Every seventh client is type "J" with
// a company-style number, the rest "F"; stamps step back one second per client.
QVariantList backOfficeClient(int client, const QDateTime& stamp) {
    const QString n = QString::number(client + 1);
    return {clientCode(client),
            QStringLiteral("Cliente Conceição %1").arg(n),
            QStringLiteral("Loja São João %1").arg(n),
            QStringLiteral("cliente%1@exemplo.com.br").arg(n),
            client % 7 == 0 ? QStringLiteral("J") : QStringLiteral("F"),
            client % 7 == 0 ? QStringLiteral("12.345.%1/0001-90").arg(client % 1000, 3, 10, QChar(u'0'))
                            : QStringLiteral("123.456.%1-09").arg(client % 1000, 3, 10, QChar(u'0')),
            QStringLiteral("ISENTO"),
            QString(),
            QStringLiteral("Antônio"),
            QStringLiteral("1133%1").arg(client % 10000, 4, 10, QChar(u'0')),
            QString(),
            QStringLiteral("11987%1").arg(client % 10000, 4, 10, QChar(u'0')),
            QStringLiteral("Rua das Acácias, %1").arg(client % 900 + 1),
            QStringLiteral("Vila Mariana"),
            QStringLiteral("São Paulo"),
            QStringLiteral("SP"),
            QStringLiteral("04%1-120").arg(client % 1000, 3, 10, QChar(u'0')),
            QStringLiteral("3550308"),
            QStringLiteral("F"),
            QStringLiteral("F"),
            stamp.addSecs(-client)};
}

// The clients: all in the back office; in the counter (found by code) and the
// point of sale under one ID, but for the missing ones.
void writeClients(const QString& folder, RawConnection& bo, RawConnection& pos, RawConnection& counter,
                  const QDateTime& stamp) {
    TsvFile clients(folder + QStringLiteral("/pv-clientes.tsv")),
        persons(folder + QStringLiteral("/pv-pessoa.tsv")),
        tillClients(folder + QStringLiteral("/pv-cliente.tsv"));
    for (int c = 0; c < backOfficeClients; ++c) {
        // Back-office clients are stamped two days back, earlier than the orders, which are
        // stamped one day back.
        const QVariantList row = backOfficeClient(c, stamp.addDays(-2));
        clients.add(row);
        // A missing client is written to the back office only.
        if (clientMissing(c))
            continue;
        // The document with '.', '/' and '-' removed is what the counter and the point of sale
        // store.
        const QString digits = row.at(5).toString().remove(u'.').remove(u'/').remove(u'-');
        // ID c + 1 in both Pessoa and Cliente gives a client one ID in each; ClienteDorvak holds
        // the back-office code, so the counter finds the client by code.
        persons.add({c + 1, 1, row.at(1), row.at(2), row.at(3), QStringLiteral("S"), QStringLiteral("N"),
                     QStringLiteral("N"), row.at(4), digits, row.at(8), row.at(0), row.at(20)});
        // RG carries the code and the CEP loses its hyphen; the last two values are the city and
        // state codes.
        tillClients.add({c + 1, 1, row.at(0), row.at(1), row.at(2), row.at(3), QStringLiteral("S"), row.at(4),
                         digits, row.at(12), QString(row.at(16).toString()).remove(u'-'), row.at(13),
                         row.at(14), row.at(15), 3550308, 35});
    }
    // Closed before any load, so every row has been written out when the file is read.
    for (TsvFile* f : {&clients, &persons, &tillClients})
        f->close();
    // Each column list must name its columns in the order the rows above were built.
    bo.load(clients, QStringLiteral("Cad_Clientes"),
            columnsOf(
                "Cliente,Nome,Fantasia,EMail,Tipo,CGC,Inscricao,DSP,Contato,Fone,Fax,RefComercial1,Endereco,"
                "Bairro,Cidade,UF,CEP,IBGECidade,CCorrente,Bloqueio,Sincronizacao"));
    counter.load(
        persons, QStringLiteral("Pessoa"),
        columnsOf("ID,ID_SITUACAO_PESSOA,NOME,FANTASIA,EMAIL,CLIENTE,FORNECEDOR,COLABORADOR,TIPO,CPF_CNPJ,"
                  "CONTATO,ClienteDorvak,SincronizacaoDorvak"));
    pos.load(
        tillClients, QStringLiteral("Cliente"),
        columnsOf("ID,ID_SITUACAO_CLIENTE,RG,NOME,FANTASIA,EMAIL,cliente,TIPO_PESSOA,CPF_CNPJ,LOGRADOURO,CEP,"
                  "BAIRRO,CIDADE,UF,CODIGO_IBGE_CIDADE,CODIGO_IBGE_UF"));
}

// The open orders and their 'Saída2' items, stamped over the day before.
void writeOrders(const QString& folder, RawConnection& bo, const QStringList& products,
                 const QDateTime& stamp) {
    TsvFile orders(folder + QStringLiteral("/pv-pedidos.tsv")),
        items(folder + QStringLiteral("/pv-movimento.tsv"));
    for (int k = 0; k < openOrders; ++k) {
        // Since k stays below 43,200, stamps run from a day back to 19,999 s after that; the issue
        // date is an hour before each stamp.
        const QDateTime changed = stamp.addDays(-1).addSecs(k % 43200);
        // A value discount where k mod 3 is 1 and a percentage where k mod 4 is 2, so some orders
        // carry both; Cancelado is left null.
        orders.add({orderKey(k), orderDocument(k), clientCode(clientOfOrder(k)), changed.addSecs(-3600),
                    QStringLiteral("01"), k % 3 == 1 ? QVariant(4.5) : QVariant(),
                    k % 4 == 2 ? QVariant(5.0) : QVariant(), QStringLiteral("T"), QStringLiteral("F"),
                    QVariant(), changed});
        for (int n = 0; n < itemsPerOrder; ++n) {
            // Products are picked by stride 7: order 0's items take indexes 0, 7, 14, 21, 28,
            // wrapped by the list's size.
            const QString& product = products.at(((k * itemsPerOrder + n) * 7) % products.size());
            // Quantities are negative: the third item is -1.5, the others -1, -2 or -3 from (k +
            // n) mod 3.
            const double quantity = n == 2 ? -1.5 : -(1 + (k + n) % 3);
            // Prices range from 9.9 to 109.65; order 0's second item is 9.9 + 29 / 4 = 17.15.
            const double price = 9.9 + ((k * 13 + n * 29) % 400) / 4.0;
            // An item discount of 10 only on the fifth item of every fifth order, and a lot on the
            // first and fourth items.
            items.add({orderKey(k), itemKey(k, n), QStringLiteral("Saída2"), QStringLiteral("T"), product,
                       quantity, price, n == 4 && k % 5 == 0 ? QVariant(10.0) : QVariant(), 0.0, 18.0,
                       n % 3 == 0 ? QVariant(QStringLiteral("L%1").arg(k % 97)) : QVariant(),
                       QStringLiteral("01"), changed});
        }
    }
    orders.close();
    items.close();
    bo.load(
        orders, QStringLiteral("Pedidos"),
        columnsOf("Chave,Documento,Cliente,Emissao,Vendedor,DescontoValor,DescontoPer,ER,Atendido,Cancelado,"
                  "Sincronizacao"));
    bo.load(items, QStringLiteral("MovimentoPedidos"),
            columnsOf("Chave1,Chave2,Tipo,ER,Produto,Quantidade,Preco,DescontoItem,IPI,ICMS,Lote,Vendedor,"
                      "Sincronizacao"));
}

void prepare(BenchContext& context, const QDateTime& now) {
    RawConnection pos(context.server, context.server.pointOfSale),
        bo(context.server, context.server.backOffice), counter(context.server, context.server.counter);
    // The demo's own orders, pre-sales and clients make way for the benchmark's.
    for (const char* table : {"Pedidos", "MovimentoPedidos", "CARPedidos", "PDV", "Cad_Clientes"})
        bo.run(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
    for (const char* table : {"Pre_Venda_Cabecalho", "Pre_Venda_Detalhe", "Pessoa"})
        counter.run(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
    pos.run(QStringLiteral("DELETE FROM Cliente"));
    // Server-wide: the buffer pool is set to 1 GiB (1,073,741,824 bytes) for the rest of the run.
    pos.run(QStringLiteral("SET GLOBAL innodb_buffer_pool_size = 1073741824"));
    // Cad_Produtos is not among the cleared tables, so the installation's products still serve.
    const QStringList products = mirroredProducts(bo, context.server);
    writeClients(context.workFolder, bo, pos, counter, now);
    writeOrders(context.workFolder, bo, products, now);
    // The server flushes the bulk loads before the step is timed.
    settleServer(pos.database());
}

void configure(store::Databases& db) {
    db.confeccao.setAlias(QStringLiteral("Retaguarda"));
    db.paf.setAlias(QStringLiteral("PAF"));
    db.balcao.setAlias(QStringLiteral("Balcao"));
    // paf2 takes the same PAF alias as paf.
    db.paf2.setAlias(QStringLiteral("PAF"));
}

struct RunFigures {
    double seconds = 0;
    // Statements sent on all four connections during the run.
    int statements = 0;
    // The last text the step passed to the context's note callback.
    QString note;
    QString failure;      // the step's error; empty when it ran to its end
    QStringList slowest;  // the statement shapes that took the most time
};

// Runs the step as the cycle does, on the system clock, counting the
// statements sent on every connection.
RunFigures runStep(presale::PresaleStep& step, store::Databases& db) {
    RunFigures figures;
    // Shared with the hook lambda that each connection keeps while the step runs; its flag comes
    // from ZELVAR_BENCH_STATEMENTS=1, which also decides whether printRun lists the slowest
    // shapes.
    auto tally =
        std::make_shared<StatementTally>(qEnvironmentVariableIntValue("ZELVAR_BENCH_STATEMENTS") == 1);
    const auto count = [tally](const QString& sql) { tally->add(sql); };
    for (store::Connection* c : {&db.confeccao, &db.paf, &db.balcao, &db.paf2})
        c->setStatementHook(count);
    static const sync::SystemClock clock;
    const QString manterOs = QStringLiteral("Não");
    // Built the way the cycle builds it: installation 0, and a note callback that keeps only the
    // step's last text.
    sync::StepContext context{
        db,           0,  manterOs, clock, [&figures](const QString& text) { figures.note = text; },
        std::nullopt, {}, {}};
    QElapsedTimer timer;
    timer.start();
    // A failing step is caught so the run still returns its time and counts, with the message in
    // failure for the caller to count as an error.
    try {
        step.run(context);
    } catch (const std::exception& e) {
        figures.failure = QString::fromUtf8(e.what());
    }
    figures.seconds = timer.nsecsElapsed() / 1e9;
    // Hooks are cleared after the step, failed or not, so statements sent by the checks that
    // follow are not counted.
    for (store::Connection* c : {&db.confeccao, &db.paf, &db.balcao, &db.paf2})
        c->setStatementHook({});
    figures.statements = tally->count();
    figures.slowest = tally->slowest(6);
    return figures;
}

qint64 countOf(RawConnection& connection, const QString& sql) {
    QSqlQuery query = connection.run(sql);
    // -1 when the query yields no row.
    return query.next() ? query.value(0).toLongLong() : -1;
}

// Every row of a table as a load file, with its column names.
std::pair<std::unique_ptr<TsvFile>, QStringList> dumpTable(RawConnection& connection, const QString& table,
                                                           const QString& path) {
    auto file = std::make_unique<TsvFile>(path);
    QSqlQuery rows = connection.run(QStringLiteral("SELECT * FROM %1").arg(table));
    rows.setForwardOnly(true);
    const QStringList columns = writeRows(rows, *file);
    return {std::move(file), columns};
}

// LOAD DATA of the headers and lines the first run wrote into empty copies of
// their tables (same columns and indexes), dropped afterwards. Seconds.
double loadAnchor(const QString& folder, RawConnection& counter, qint64& rows) {
    // The first run's rows are dumped before anything is timed; only the two loads fall inside the
    // timer, and rows gets their total.
    std::vector<std::pair<std::unique_ptr<TsvFile>, QStringList>> files;
    const QStringList tables{QStringLiteral("Pre_Venda_Cabecalho"), QStringLiteral("Pre_Venda_Detalhe")};
    for (const QString& table : tables) {
        files.push_back(dumpTable(counter, table, folder + QStringLiteral("/pv-%1.tsv").arg(table)));
        // A copy left by an earlier run is dropped first, since CREATE TABLE LIKE would fail on
        // it.
        counter.run(QStringLiteral("DROP TABLE IF EXISTS Bench_%1").arg(table));
        counter.run(QStringLiteral("CREATE TABLE Bench_%1 LIKE %1").arg(table));
    }
    // Flushes the writes of the dump and the new tables so they are not counted in the load time.
    settleServer(counter.database());
    rows = 0;
    QElapsedTimer timer;
    timer.start();
    for (std::size_t i = 0; i < files.size(); ++i) {
        counter.load(*files.at(i).first, QStringLiteral("Bench_") + tables.at(qsizetype(i)),
                     files.at(i).second);
        rows += files.at(i).first->rows();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (const QString& table : tables)
        counter.run(QStringLiteral("DROP TABLE Bench_%1").arg(table));
    return seconds;
}

// Raises the stamps of a hundred orders spread over the open ones and changes
// the price of one item of each, as an edit in the back office does.
QList<int> changeOrders(RawConnection& bo, const QDateTime& at) {
    QList<int> changed;
    QStringList keys, items;
    for (int i = 0; i < changedOrders; ++i) {
        // Orders 7, 207, 407, … 19807.
        const int order = i * (openOrders / changedOrders) + 7;
        changed << order;
        keys << QStringLiteral("'%1'").arg(orderKey(order));
        // The second item (n = 1) of each changed order.
        items << QString::number(itemKey(order, 1));
    }
    // The stamp goes into the SQL as text, to the second.
    const QString stamp = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    bo.run(QStringLiteral("UPDATE Pedidos SET Sincronizacao = '%1' WHERE Chave IN (%2)")
               .arg(stamp, keys.join(u',')));
    // Only the items whose Chave2 is one of the keys above get the price step and the new stamp.
    bo.run(QStringLiteral(
               "UPDATE MovimentoPedidos SET Preco = Preco + %1, Sincronizacao = '%2' WHERE Chave2 IN (%3)")
               .arg(changedPriceStep)
               .arg(stamp, items.join(u',')));
    return changed;
}

// The unit prices the counter holds for the changed items, in order.
QList<double> counterPrices(RawConnection& counter, const QList<int>& orders) {
    QList<double> prices;
    for (int order : orders) {
        // Looked up by the back-office item key; -1.0 when the counter has no such line, which the
        // benchmark's check counts as not arrived.
        QSqlQuery line = counter.run(
            QStringLiteral("SELECT VALOR_UNITARIO FROM Pre_Venda_Detalhe WHERE PreVendaDorvak = %1")
                .arg(itemKey(order, 1)));
        prices << (line.next() ? line.value(0).toDouble() : -1.0);
    }
    return prices;
}

QString goalVerdict(bool met) {
    return met ? QStringLiteral("atingida") : QStringLiteral("NÃO atingida");
}

// The same 48-character label as report, then seconds, statement count and milliseconds; note,
// failure and, with ZELVAR_BENCH_STATEMENTS=1, the slowest shapes follow on their own lines.
void printRun(QTextStream& out, const QString& what, const RunFigures& run) {
    out << qSetFieldWidth(48) << Qt::left << what << qSetFieldWidth(0)
        << QStringLiteral("%1 s   %2 comandos   %3 ms\n")
               .arg(run.seconds, 9, 'f', 3)
               .arg(run.statements)
               .arg(run.seconds * 1000, 0, 'f', 1);
    if (!run.note.isEmpty())
        out << "  " << run.note << "\n";
    if (!run.failure.isEmpty())
        out << "  ERRO: a etapa falhou: " << run.failure << "\n";
    if (qEnvironmentVariableIntValue("ZELVAR_BENCH_STATEMENTS") == 1) {
        for (const QString& line : run.slowest)
            out << "    " << line << "\n";
    }
    out.flush();
}

}  // namespace

ZELVAR_BENCHMARK("presales") {
    QTextStream& out = context.out;
    const QString aliases = QDir(context.workFolder).filePath(QStringLiteral("aliases.ini"));
    // A small installation of 4000 products and no stock movements; prepare deletes its few orders
    // and clients and writes the benchmark's own.
    demo::Scale scale;
    scale.products = 4000;
    scale.clients = 8;
    scale.orders = 5;
    scale.stockMovements = 0;
    out << "preparando: instalação, " << backOfficeClients << " clientes, " << openOrders
        << " pedidos abertos de " << itemsPerOrder << " itens...\n";
    out.flush();
    demo::createServerInstallation(context.server, aliases, scale);
    store::Databases db{store::AliasFile(aliases)};
    configure(db);
    app::upgradePointOfSaleSchema(db);
    app::upgradeCounterSchema(db);
    // A minute back, then cut to the minute: at 10:15:42, now becomes 10:14:42 and the stamp
    // passed on is 10:14:00.
    const QDateTime now = QDateTime::currentDateTime().addSecs(-60);
    prepare(context, QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())));
    RawConnection bo(context.server, context.server.backOffice),
        counter(context.server, context.server.counter);
    // Counted before the first run, so created below is only what the step added.
    const qint64 personsBefore = countOf(counter, QStringLiteral("SELECT COUNT(*) FROM Pessoa"));

    presale::PresaleStep step;
    const RunFigures first = runStep(step, db);
    int errors = !first.failure.isEmpty();
    const qint64 headers = countOf(counter, QStringLiteral("SELECT COUNT(*) FROM Pre_Venda_Cabecalho"));
    const qint64 lines = countOf(counter, QStringLiteral("SELECT COUNT(*) FROM Pre_Venda_Detalhe"));
    const qint64 created = countOf(counter, QStringLiteral("SELECT COUNT(*) FROM Pessoa")) - personsBefore;
    qint64 loadedRows = 0;
    // Run after the first step, since the anchor loads the very rows that run wrote.
    const double loaded = loadAnchor(context.workFolder, counter, loadedRows);
    printRun(out, QStringLiteral("primeira execução"), first);
    report(
        out,
        QStringLiteral("  %1 cabeçalhos, %2 itens, %3 clientes criados").arg(headers).arg(lines).arg(created),
        first.seconds, QStringLiteral("LOAD DATA de %1 linhas").arg(loadedRows), loaded);
    // Expected: 20000 headers, 100000 lines and the 300 missing clients created.
    if (headers != openOrders || lines != openOrders * itemsPerOrder || created != expectedNewClients()) {
        out << QStringLiteral("  ERRO: esperados %1 cabeçalhos, %2 itens e %3 clientes criados\n")
                   .arg(openOrders)
                   .arg(openOrders * itemsPerOrder)
                   .arg(expectedNewClients());
        ++errors;
    }

    // The same step object runs again with nothing changed in the back office.
    const RunFigures idle = runStep(step, db);
    errors += !idle.failure.isEmpty();
    printRun(out, QStringLiteral("execução sem alterações"), idle);

    // Stamped one second back from the current time, later than every order stamp written by
    // prepare.
    const QList<int> changed = changeOrders(bo, QDateTime::currentDateTime().addSecs(-1));
    const QList<double> before = counterPrices(counter, changed);
    const RunFigures after = runStep(step, db);
    errors += !after.failure.isEmpty();
    printRun(out, QStringLiteral("após %1 pedidos alterados").arg(changed.size()), after);
    const QList<double> afterPrices = counterPrices(counter, changed);
    int arrived = 0;
    // A price counts as arrived only if it existed before and rose, as from 17.15 to 18.52.
    for (qsizetype i = 0; i < changed.size(); ++i)
        arrived += afterPrices.at(i) > before.at(i) && before.at(i) >= 0;
    if (arrived != changed.size()) {
        out << QStringLiteral("  ERRO: só %1 de %2 preços alterados chegaram ao balcão\n")
                   .arg(arrived)
                   .arg(changed.size());
        ++errors;
    }
    // The first run must take at most three times the load, so a 2.0 s load allows 6.0 s; a zero
    // load time fails the goal.
    const bool firstMet = loaded > 0 && first.seconds <= firstRunGoal * loaded;
    // The idle run must send at most 10 statements and finish within 10 ms.
    const bool idleMet = idle.statements <= idleStatementsGoal && idle.seconds * 1000 <= idleMillisecondsGoal;
    out << QStringLiteral("meta da primeira execução, até %1x o LOAD DATA: %2 (%3x)\n")
               .arg(firstRunGoal)
               .arg(goalVerdict(firstMet))
               .arg(loaded > 0 ? first.seconds / loaded : 0.0, 0, 'f', 2);
    out << QStringLiteral("meta da execução sem alterações, até %1 comandos e %2 ms: %3\n")
               .arg(idleStatementsGoal)
               .arg(idleMillisecondsGoal)
               .arg(goalVerdict(idleMet));
    out << QStringLiteral("  pico de memória até aqui: %1 MB\n").arg(peakMemoryMb(), 0, 'f', 1);
    // Exit status 1 on any error or any unmet goal.
    return errors == 0 && firstMet && idleMet ? 0 : 1;
}

}  // namespace zelvar::bench

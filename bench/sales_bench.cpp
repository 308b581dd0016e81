// The sales import on MariaDB: 10,000 waiting receipts (three items, one or two
// payments each, one in ten from a pre-sale) beside 1,000,000 receipts imported
// before, against LOAD DATA LOCAL INFILE of the same back-office rows; then a
// run with nothing waiting.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QThread>
#include <memory>
#include <stdexcept>

#include "app/schema_upgrade.h"
#include "bench.h"
#include "demo/installation.h"
#include "raw_load.h"
#include "sales/sales_step.h"
#include "statement_tally.h"
#include "sync/step.h"

namespace zelvar::bench {

namespace {

constexpr int importedReceipts = 1000000;
constexpr int waitingReceipts = 10000;
// Waiting receipts start 1,000 IDs past the last imported one, so receipt IDs 1,001,000 to
// 1,010,999 never meet the imported IDs 1 to 1,000,000.
constexpr int firstWaitingId = importedReceipts + 1000;
// Waiting receipts are sold on this day and imported ones 30 days before; BenchClock reports 18:00
// of it.
const QDate saleDay(2026, 3, 10);

QString yesNo(bool yes, const char* ifYes, const char* ifNo) {
    return QString::fromLatin1(yes ? ifYes : ifNo);
}

struct Catalogue {
    QList<int> products;  // point-of-sale product IDs with a price
    QList<int> clients;   // point-of-sale client IDs
};

// Both lists are ordered by ID so that the modulo picks in writeImported and writeWaiting choose
// the same rows on every run; a failing query throws through RawConnection::run.
Catalogue readCatalogue(RawConnection& pointOfSale) {
    Catalogue c;
    QSqlQuery products =
        pointOfSale.run(QStringLiteral("SELECT ID FROM Produto WHERE VALOR_VENDA > 0 ORDER BY ID"));
    while (products.next())
        c.products << products.value(0).toInt();
    QSqlQuery clients = pointOfSale.run(QStringLiteral("SELECT ID FROM Cliente ORDER BY ID"));
    while (clients.next())
        c.clients << clients.value(0).toInt();
    return c;
}

// Odd and even receipt numbers go to two different printer serials, which pairs with the COO
// numbering so each printer gets its own consecutive numbers.
QString serialOf(int receipt) {
    return receipt % 2 ? QStringLiteral("BE091010100011223344") : QStringLiteral("DR0313BR000000412345");
}

// Loads receipt headers, items and payment totals into the point of sale.
void loadReceipts(RawConnection& pos, TsvFile& headers, TsvFile& items, TsvFile& totals) {
    // Each column list must follow the order in which writeImported and writeWaiting add values to
    // that file, since LOAD DATA maps fields by position.
    pos.load(
        headers, QStringLiteral("ECF_Venda_Cabecalho"),
        columnsOf(
            "ID,ID_ECF_MOVIMENTO,ID_ECF_FUNCIONARIO,ID_CLIENTE,ID_ECF_PRE_VENDA_CABECALHO,COO,CCF,DATA_VENDA,"
            "HORA_VENDA,VALOR_VENDA,VALOR_FINAL,TROCO,CUPOM_CANCELADO,Sincronizado"));
    pos.load(
        items, QStringLiteral("ECF_Venda_Detalhe"),
        columnsOf("ID,ID_ECF_PRODUTO,ID_ECF_VENDA_CABECALHO,ITEM,QUANTIDADE,VALOR_UNITARIO,TAXA_ICMS,COO,CCF,"
                  "SERIE_ECF,CANCELADO,SincronizacaoCancelado"));
    pos.load(totals, QStringLiteral("ECF_TOTAL_TIPO_PGTO"),
             columnsOf("ID,ID_ECF_VENDA_CABECALHO,ID_ECF_TIPO_PAGAMENTO,VALOR"));
}

// Receipts imported before: one item and one cash payment each, marked; the
// back office holds their movement and invoicing row.
void writeImported(const QString& folder, RawConnection& pos, RawConnection& bo, const Catalogue& c) {
    // All five files are closed before loading so their buffered text has reached disk.
    TsvFile headers(folder + QStringLiteral("/h1.tsv")), items(folder + QStringLiteral("/d1.tsv")),
        totals(folder + QStringLiteral("/t1.tsv")), stock(folder + QStringLiteral("/e1.tsv")),
        bills(folder + QStringLiteral("/f1.tsv"));
    const QDateTime sold(saleDay.addDays(-30), QTime(0, 0));
    for (int r = 1; r <= importedReceipts; ++r) {
        // r=1 gives COO 1 on the odd printer; r=2 and r=3 both give 2, one on each printer; r=4
        // gives 3, so each serial counts up by one.
        const int coo = r / 2 + 1;  // two printers, each with its own numbers
        // One receipt in a thousand is cancelled, and the flag is carried into its item, stock and
        // invoicing rows.
        const bool cancelled = r % 1000 == 0;
        // A six-digit key from r modulo 900,000, at most "899999", so these back-office rows sort
        // below the keys read from "900001" by exportWritten.
        const QString key = QStringLiteral("%1").arg(r % 900000, 6, 10, QChar(u'0'));
        // Sincronizado "T" marks the receipt as already imported; every imported header totals
        // 30.0 with no change.
        headers.add({r, 1, 1, QVariant(), 0, coo, coo, sold, QStringLiteral("10:00:00"), 30.0, 30.0, 0.0,
                     yesNo(cancelled, "S", "N"), QStringLiteral("T")});
        // Item and payment IDs equal the receipt ID, as each imported receipt has exactly one of
        // each.
        items.add({r, c.products.at(r % c.products.size()), r, 1, 1.0, 30.0, 18.0, coo, coo, serialOf(r),
                   QStringLiteral("N"), cancelled ? QVariant(QStringLiteral("T")) : QVariant()});
        totals.add({r, r, 1, 30.0});
        stock.add({key, QStringLiteral("P%1").arg(r % 1000), -1.0, 30.0, sold, QStringLiteral("Saída"),
                   QString::number(coo), serialOf(r), QStringLiteral("10:00:00"),
                   yesNo(cancelled, "T", "F")});
        bills.add({key, sold, 30.0, QString::number(coo), yesNo(cancelled, "T", "F")});
    }
    for (TsvFile* f : {&headers, &items, &totals, &stock, &bills})
        f->close();
    loadReceipts(pos, headers, items, totals);
    bo.load(stock, QStringLiteral("Estoque"),
            columnsOf("Chave1,Produto,Quantidade,Preco,Data,Tipo,Documento,SERIALECF,Placa,Cancelado"));
    bo.load(bills, QStringLiteral("Faturamento"), columnsOf("Chave,Data,Dinheiro,Pedido,Cancelado"));
}

// Waiting receipts: three items; cash, or cash and card; one in ten from a
// pre-sale whose order the back office holds.
void writeWaiting(const QString& folder, RawConnection& pos, RawConnection& bo, RawConnection& counter,
                  const Catalogue& c) {
    TsvFile headers(folder + QStringLiteral("/h2.tsv")), items(folder + QStringLiteral("/d2.tsv")),
        totals(folder + QStringLiteral("/t2.tsv")), preSales(folder + QStringLiteral("/p2.tsv")),
        orders(folder + QStringLiteral("/o2.tsv")), lines(folder + QStringLiteral("/m2.tsv"));
    const QDateTime sold(saleDay, QTime(0, 0));
    // Item and payment IDs start at 3,003,000 and 2,002,000, above the imported ones, which reuse
    // the receipt IDs up to 1,000,000.
    int item = firstWaitingId * 3, total = firstWaitingId * 2;
    for (int w = 0; w < waitingReceipts; ++w) {
        // COO numbers continue after the imported 500,001: w=0 and w=1 share 500,010 but land on
        // different serials through serialOf(w).
        const int id = firstWaitingId + w, coo = importedReceipts / 2 + 10 + w / 2;
        // Every tenth receipt (w=0, 10, 20, …) has a pre-sale ID of 500,000+w, 1,000 in all; the
        // rest carry 0.
        const int preSale = w % 10 == 0 ? 500000 + w : 0;
        // Employees cycle 1 to 3; every fourth receipt (w%4==0) has a final value of 85.0 instead
        // of 90.0; the NULL Sincronizado leaves it waiting.
        headers.add({id, 1, 1 + w % 3, c.clients.at(w % c.clients.size()), preSale, coo, coo, sold,
                     QStringLiteral("11:%1:00").arg(w % 60, 2, 10, QChar(u'0')), 90.0, w % 4 ? 90.0 : 85.0,
                     0.0, QStringLiteral("N"), QVariant()});
        // n=0 and n=2 sell 1 at 30.0, n=1 sells 2 at 15.0, so each line is 30 and the three make
        // the header's 90.
        for (int n = 0; n < 3; ++n)
            items.add({item++, c.products.at((w * 3 + n) % c.products.size()), id, n + 1, 1.0 + n % 2,
                       30.0 / (1.0 + n % 2), 18.0, coo, coo, serialOf(w), QStringLiteral("N"), QVariant()});
        // Even w pays 90.0 in cash; odd w pays 40.0 in cash plus 50.0 with payment type 3, which
        // the benchmark codes '03'.
        totals.add({total++, id, 1, w % 2 ? 40.0 : 90.0});
        if (w % 2)
            totals.add({total++, id, 3, 50.0});
        if (preSale) {
            // A five-digit key from the pre-sale ID: w=10 gives 500,010 and key "00010", shared by
            // the counter's pre-sale, the order and its line.
            const QString key = QStringLiteral("%1").arg(preSale % 100000, 5, 10, QChar(u'0'));
            preSales.add({preSale, QStringLiteral("F"), key});
            orders.add({key, QStringLiteral("PV-%1").arg(preSale), QStringLiteral("01"), QStringLiteral("T"),
                        QStringLiteral("F")});
            lines.add({key, preSale, QStringLiteral("Saída2"), QStringLiteral("01"), 3.0});
        }
    }
    for (TsvFile* f : {&headers, &items, &totals, &preSales, &orders, &lines})
        f->close();
    loadReceipts(pos, headers, items, totals);
    counter.load(preSales, QStringLiteral("Pre_Venda_Cabecalho"), columnsOf("ID,SITUACAO,PreVendaDorvak"));
    bo.load(orders, QStringLiteral("Pedidos"), columnsOf("Chave,Documento,Vendedor,ER,Atendido"));
    bo.load(lines, QStringLiteral("MovimentoPedidos"),
            columnsOf("Chave1,Chave2,Tipo,Vendedor,ComissVendedor"));
}

void configure(store::Databases& db) {
    db.confeccao.setAlias(QStringLiteral("Retaguarda"));
    db.paf.setAlias(QStringLiteral("PAF"));
    db.balcao.setAlias(QStringLiteral("Balcao"));
    // paf2 gets the same alias as paf.
    db.paf2.setAlias(QStringLiteral("PAF"));
}

class BenchClock final : public sync::Clock {
public:
    // A fixed clock makes the step see 18:00 of the sale day whatever the real time.
    QDateTime now() const override { return QDateTime(saleDay, QTime(18, 0)); }
};

// Runs the sales step; returns seconds and counts the statements sent. With
// ZELVAR_BENCH_STATEMENTS=1 the statement shapes that took the most time are
// listed too.
double runStep(store::Databases& db, int& statements, QString& note, QTextStream& out) {
    // A fresh tally on each call keeps counts from the first run out of the second.
    auto tally =
        std::make_shared<StatementTally>(qEnvironmentVariableIntValue("ZELVAR_BENCH_STATEMENTS") == 1);
    const auto count = [tally](const QString& sql) { tally->add(sql); };
    // Only the back-office and paf2 connections are hooked, so statements on other connections are
    // not counted.
    db.confeccao.setStatementHook(count);
    db.paf2.setStatementHook(count);
    BenchClock clock;
    const QString manterOS = QStringLiteral("Não");
    // The note callback keeps only the last text the step reports.
    sync::StepContext context{db,          0, manterOS, clock, [&note](const QString& text) { note = text; },
                              std::nullopt};
    QElapsedTimer timer;
    timer.start();
    sales::SalesStep().run(context);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Hooks are cleared before the count is read so later statements do not reach this tally.
    db.confeccao.setStatementHook({});
    db.paf2.setStatementHook({});
    statements = tally->count();
    if (qEnvironmentVariableIntValue("ZELVAR_BENCH_STATEMENTS") == 1) {
        for (const QString& line : tally->slowest(12))
            out << "    " << line << "\n";
    }
    return seconds;
}

// Writes the back-office rows the import made into load files.
QList<std::pair<std::shared_ptr<TsvFile>, QString>> exportWritten(const QString& folder, RawConnection& bo,
                                                                  const QString& firstKey) {
    // Each file is paired with its column names joined by commas, in the order loadAnchor's table
    // list expects.
    QList<std::pair<std::shared_ptr<TsvFile>, QString>> files;
    const std::pair<const char*, const char*> tables[] = {
        {"Estoque", "Chave1"}, {"Faturamento", "Chave"}, {"CAReceber", "Chave"}};
    for (const auto& [table, keyColumn] : tables) {
        auto file =
            std::make_shared<TsvFile>(folder + QStringLiteral("/x-%1.tsv").arg(QString::fromLatin1(table)));
        // Keys compare as text; the seeded rows stop at "899999", so only rows keyed from "900001"
        // up are copied.
        QSqlQuery rows =
            bo.run(QStringLiteral("SELECT * FROM %1 WHERE %2 >= '%3'")
                       .arg(QString::fromLatin1(table), QString::fromLatin1(keyColumn), firstKey));
        const QStringList columns = writeRows(rows, *file);
        files.append({std::move(file), columns.join(u',')});
    }
    return files;
}

// LOAD DATA of the same rows into the same tables, in a transaction rolled back afterwards.
double loadAnchor(RawConnection& bo, const QList<std::pair<std::shared_ptr<TsvFile>, QString>>& files,
                  qint64& rows) {
    rows = 0;
    // The load runs inside a transaction and is rolled back, leaving the tables as the import
    // wrote them for the idle run.
    bo.run(QStringLiteral("START TRANSACTION"));
    QElapsedTimer timer;
    timer.start();
    const QStringList tables{QStringLiteral("Estoque"), QStringLiteral("Faturamento"),
                             QStringLiteral("CAReceber")};
    for (int i = 0; i < files.size(); ++i) {
        QStringList columns = files.at(i).second.split(u',');
        // Chave2 is read into a user variable so the file's values are dropped and the engine
        // numbers the column itself.
        columns.replaceInStrings(QRegularExpression(QStringLiteral("^Chave2$")),
                                 QStringLiteral("@Chave2"));  // numbered by the engine
        const QString path = files.at(i).first->path();
        bo.run(QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE %2 CHARACTER SET utf8mb4 (%3)")
                   .arg(path, tables.at(i), columns.join(QStringLiteral(", "))));
        rows += files.at(i).first->rows();
    }
    // The clock stops before ROLLBACK, so undoing the rows is not timed.
    const double seconds = timer.nsecsElapsed() / 1e9;
    bo.run(QStringLiteral("ROLLBACK"));
    return seconds;
}

}  // namespace

ZELVAR_BENCHMARK("sales") {
    QTextStream& out = context.out;
    const QString aliases = QDir(context.workFolder).filePath(QStringLiteral("aliases.ini"));
    demo::Scale scale;
    // A small catalogue of 2,000 products and 200 clients; receipts pick from it by modulo.
    scale.products = 2000;
    scale.clients = 200;
    out << "preparando: instalação, " << importedReceipts << " cupons já importados, " << waitingReceipts
        << " cupons à espera...\n";
    out.flush();
    demo::createServerInstallation(context.server, aliases, scale);
    store::Databases db{store::AliasFile(aliases)};
    configure(db);
    app::upgradePointOfSaleSchema(db);
    app::upgradeCounterSchema(db);
    {
        // The raw connections live only in this block and close before the step is timed.
        RawConnection pos(context.server, context.server.pointOfSale),
            bo(context.server, context.server.backOffice), counter(context.server, context.server.counter);
        // Empties the demo's own receipts and accounts so only the rows written here are present.
        for (const char* table : {"ECF_Venda_Cabecalho", "ECF_Venda_Detalhe", "ECF_TOTAL_TIPO_PGTO",
                                  "contas_pagar_receber", "contas_parcelas"})
            pos.run(
                QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));  // the demo's own receipts
        pos.run(QStringLiteral("UPDATE ECF_TIPO_PAGAMENTO SET CodigoDorvak = '03' WHERE ID = 3"));
        // The test server's 128 MB pool is smaller than these tables; a
        // production server holds them in memory.
        pos.run(QStringLiteral("SET GLOBAL innodb_buffer_pool_size = 1073741824"));
        // Sets the back-office numbering to 900000, just above the seeded keys, which is why the
        // written rows are read from "900001".
        bo.run(QStringLiteral("UPDATE Numeracao SET Chave = '900000'"));
        const Catalogue catalogue = readCatalogue(pos);
        writeImported(context.workFolder, pos, bo, catalogue);
        writeWaiting(context.workFolder, pos, bo, counter, catalogue);
        // Lets the server write out the loaded pages so that flushing does not fall inside the
        // timing.
        settleServer(pos.database());
    }
    int statements = 0;
    QString note;
    const double seconds = runStep(db, statements, note, out);
    RawConnection bo(context.server, context.server.backOffice);
    // Copies what the import wrote so the anchor loads the same rows into the same tables.
    const auto files = exportWritten(context.workFolder, bo, QStringLiteral("900001"));
    qint64 rows = 0;
    const double anchor = loadAnchor(bo, files, rows);
    out << "  " << note << ", " << statements << " comandos\n";
    report(out,
           QStringLiteral("importação de %1 cupons (%2 cupons/s)")
               .arg(waitingReceipts)
               .arg(waitingReceipts / seconds, 0, 'f', 0),
           seconds, QStringLiteral("LOAD DATA de %1 linhas").arg(rows), anchor);
    // The first run imported every waiting receipt, so this run finds none; statements and note
    // are overwritten.
    const double idle = runStep(db, statements, note, out);
    out << QStringLiteral("execução sem cupons à espera: %1 comandos, %2 ms (%3)\n")
               .arg(statements)
               .arg(idle * 1000, 0, 'f', 1)
               .arg(note);
    // Fails unless at least 1,000 receipts per second were imported: 10,000 in 12 s gives 833 and
    // returns 1.
    return waitingReceipts / seconds >= 1000 ? 0 : 1;
}

}  // namespace zelvar::bench

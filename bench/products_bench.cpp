// The products step at 100,000 products on MariaDB: the first export into
// empty point-of-sale and counter tables, beside LOAD DATA LOCAL INFILE of the
// same rows into the same tables (best of three for both, each from a server
// that has written out the pages of the one before); and, once a second run
// has copied again the products the first one stamped, a run with nothing
// changed, beside one single-row query. ZELVAR_BENCH_STATEMENTS=1 lists the
// first export's slowest statement shapes.

#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <algorithm>

#include "export/products_export.h"
#include "export_bench.h"
#include "statement_tally.h"
#include "store/error.h"

namespace zelvar::bench {
namespace {

// A value as LOAD DATA reads it with its default escapes.
QString loadDataField(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("\\N");
    switch (value.typeId()) {
        case QMetaType::QDateTime:
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case QMetaType::Double:
            return QString::number(value.toDouble(), 'g', 17);
        default:
            break;
    }
    QString text = value.toString();
    text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\n', QStringLiteral("\\n"));
    return text;
}

// Writes every row of Produto to a file as LOAD DATA reads it, a page at a
// time. Returns the rows written.
qint64 dumpProducts(store::Connection& connection, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    QTextStream out(&file);
    store::Query page(connection,
                      QStringLiteral("SELECT * FROM Produto WHERE ID > :Ultimo ORDER BY ID LIMIT 10000"));
    qint64 last = -1;
    qint64 rows = 0;
    for (bool more = true; more;) {
        page.bind(QStringLiteral("Ultimo"), last).exec();
        more = false;
        while (page.next()) {
            const QSqlRecord row = page.record().qtRecord();
            QStringList fields;
            for (int i = 0; i < row.count(); ++i)
                fields << loadDataField(row.value(i));
            out << fields.join(u'\t') << u'\n';
            last = row.value(QStringLiteral("ID")).toLongLong();
            ++rows;
            more = true;
        }
    }
    return rows;
}

// Seconds the mariadb client takes to run the statements.
double clientSeconds(const BenchContext& context, const QString& sql) {
    QStringList arguments{QStringLiteral("--no-defaults"),
                          QStringLiteral("--local-infile=1"),
                          QStringLiteral("-h"),
                          context.server.host,
                          QStringLiteral("-P"),
                          QString::number(context.server.port),
                          QStringLiteral("-u"),
                          context.server.user,
                          QStringLiteral("-e"),
                          sql};
    if (!context.server.password.isEmpty())
        arguments << QStringLiteral("-p") + context.server.password;
    QProcess client;
    const double seconds = exporting::secondsOf([&] {
        client.start(QStringLiteral("mariadb"), arguments);
        client.waitForFinished(-1);
    });
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        throw std::runtime_error("mariadb: " + client.readAllStandardError().toStdString());
    return seconds;
}

// Empties both product tables and lets the server write out the pages of
// what they held, so that no timing meets the flushing of the one before.
void emptyProductTables(store::Databases& db) {
    store::Query::execute(db.paf, QStringLiteral("TRUNCATE TABLE Produto"));
    store::Query::execute(db.balcao, QStringLiteral("TRUNCATE TABLE Produto"));
    settleServer(db.paf.database());
}

// LOAD DATA LOCAL INFILE of both files into the emptied tables, less the
// client's own start.
double loadDataSeconds(BenchContext& context, store::Databases& db, const QString& pointOfSaleFile,
                       const QString& counterFile) {
    emptyProductTables(db);
    const QString load =
        QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE %2.Produto CHARACTER SET utf8mb4;");
    const double start = clientSeconds(context, QStringLiteral("SELECT 1"));
    return clientSeconds(context, load.arg(pointOfSaleFile, context.server.pointOfSale) +
                                      load.arg(counterFile, context.server.counter)) -
           start;
}

// The largest point-of-sale ID: one single-row query, the anchor of a run
// with nothing to do.
qint64 largestId(store::Connection& connection) {
    store::Query largest(connection, QStringLiteral("SELECT MAX(ID) ID FROM Produto"));
    largest.exec();
    return largest.next() ? largest.integer(QStringLiteral("ID")) : 0;
}

qint64 productRows(store::Connection& connection) {
    store::Query count(connection, QStringLiteral("SELECT COUNT(*) N FROM Produto"));
    count.exec();
    return count.next() ? count.integer(QStringLiteral("N")) : 0;
}

QString secondsList(const QList<double>& seconds) {
    QStringList texts;
    for (const double value : seconds)
        texts << QString::number(value, 'f', 3);
    return texts.join(QStringLiteral(", "));
}

}  // namespace

ZELVAR_BENCHMARK("products") {
    exporting::ensureInstallation(context);
    std::unique_ptr<store::Databases> db = exporting::connect(context);

    // Each first export is a new step object, as at the program's start; the
    // last one goes on to the runs after, as the program keeps it.
    constexpr int kTries = 3;
    std::unique_ptr<zelvar::exporting::ProductsExport> step;
    const bool listShapes = qEnvironmentVariableIntValue("ZELVAR_BENCH_STATEMENTS") == 1;
    auto tally = std::make_shared<StatementTally>(listShapes);
    QList<double> exports;
    QStringList slowest;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        emptyProductTables(*db);
        step = std::make_unique<zelvar::exporting::ProductsExport>();
        // The statements of the first export are counted.
        const bool counted = attempt == 0;
        if (counted) {
            const auto count = [tally](const QString& sql) { tally->add(sql); };
            for (store::Connection* connection : {&db->confeccao, &db->paf, &db->balcao})
                connection->setStatementHook(count);
        }
        exports << exporting::secondsOf([&] { exporting::runStep(*step, *db); });
        for (store::Connection* connection : {&db->confeccao, &db->paf, &db->balcao})
            connection->setStatementHook({});
        if (counted && listShapes)
            slowest = tally->slowest(12);
    }
    const double exported = *std::min_element(exports.cbegin(), exports.cend());
    const qint64 rows = productRows(db->paf);
    if (productRows(db->balcao) != rows)
        context.out << "ERRO: o balcão não recebeu os mesmos produtos que o PAF\n";
    const QString pointOfSaleFile = QDir(context.workFolder).filePath(QStringLiteral("paf_produto.tsv"));
    const QString counterFile = QDir(context.workFolder).filePath(QStringLiteral("mini_produto.tsv"));
    dumpProducts(db->paf, pointOfSaleFile);
    dumpProducts(db->balcao, counterFile);
    QList<double> loads;
    for (int attempt = 0; attempt < kTries; ++attempt)
        loads << loadDataSeconds(context, *db, pointOfSaleFile, counterFile);
    const double loaded = *std::min_element(loads.cbegin(), loads.cend());
    report(context.out, QStringLiteral("exportação inicial, %1 produtos x 2").arg(rows), exported,
           QStringLiteral("LOAD DATA"), loaded);
    context.out << QStringLiteral("  as três exportações: %1 s; as três cargas: %2 s\n")
                       .arg(secondsList(exports), secondsList(loads));
    context.out
        << QStringLiteral("  comandos da primeira exportação (a leitura incluída): %1\n").arg(tally->count());
    for (const QString& line : slowest)
        context.out << "    " << line << "\n";

    // The products the first run stamped itself (those the back office left
    // unstamped) carry that run's second, and a copy stamped in the run's own
    // second is made once more at the next run.
    const exporting::CounterDelta again =
        exporting::countersAcross(db->paf, [&] { exporting::runStep(*step, *db); });
    context.out << QStringLiteral(
                       "  segunda execução (os produtos carimbados no segundo da primeira): %1 comandos\n")
                       .arg(again.statements);

    double idle = 0;
    const exporting::CounterDelta counters = exporting::countersAcross(
        db->paf, [&] { idle = exporting::secondsOf([&] { exporting::runStep(*step, *db); }); });
    const double oneQuery = exporting::secondsOf([&] { largestId(db->paf); });
    report(context.out, QStringLiteral("execução sem alterações"), idle, QStringLiteral("1 consulta"),
           oneQuery);
    context.out << QStringLiteral("  comandos enviados: %1, linhas lidas pelo servidor: %2\n")
                       .arg(counters.statements)
                       .arg(counters.rowsRead);
    context.out << QStringLiteral("  pico de memória até aqui: %1 MB\n").arg(peakMemoryMb(), 0, 'f', 1);
    return 0;
}

}  // namespace zelvar::bench

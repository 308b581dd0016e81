// zelvar_bench: speed and memory of the synchronization steps on a MariaDB
// server, each figure printed beside an anchor measured in the same run.
//
//   zelvar_bench --port PORT [NAME...]
//
// scripts/bench.sh starts a private server and runs it.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <map>
#include <sys/resource.h>

#include "app/time_zone.h"
#include "bench.h"

namespace zelvar::bench {

namespace {

// A function-local static, so registrations made by other files' static objects find the map built
// whatever order those files initialize in; being ordered by name, it also gives the run order.
std::map<QString, BenchFunction>& registry() {
    static std::map<QString, BenchFunction> benchmarks;
    return benchmarks;
}

}  // namespace

BenchRegistration::BenchRegistration(const char* name, BenchFunction function) {
    // emplace leaves an existing entry in place, so of two benchmarks with one name only the first
    // registered is kept.
    registry().emplace(QString::fromUtf8(name), std::move(function));
}

void report(QTextStream& out, const QString& what, double seconds, const QString& anchorName, double anchorSeconds) {
    // The label is padded to 48 characters and both times to 9 with three decimals; the ratio is
    // seconds over anchor, so 2.5 s beside 1.25 s gives 2.00, and it is 0 when the anchor is not
    // positive.
    out << qSetFieldWidth(48) << Qt::left << what << qSetFieldWidth(0)
        << QStringLiteral("%1 s   %2 %3 s   ratio %4\n")
               .arg(seconds, 9, 'f', 3)
               .arg(anchorName)
               .arg(anchorSeconds, 9, 'f', 3)
               .arg(anchorSeconds > 0 ? seconds / anchorSeconds : 0.0, 0, 'f', 2);
    out.flush();
}

void settleServer(const QSqlDatabase& db) {
    const auto run = [&db](const QString& sql) {
        QSqlQuery query(db);
        if (!query.exec(sql))
            throw std::runtime_error(QString(sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
        return query;
    };
    // With no dirty-page allowance InnoDB flushes; the loop polls every 500 ms until fewer than
    // 100 dirty pages remain or 120 s pass, then the server default is restored.
    run(QStringLiteral("SET GLOBAL innodb_max_dirty_pages_pct = 0"));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000) {
        QSqlQuery dirty = run(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Innodb_buffer_pool_pages_dirty'"));
        // Column 1 of SHOW STATUS holds the value.
        if (dirty.next() && dirty.value(1).toLongLong() < 100)
            break;
        QThread::msleep(500);
    }
    run(QStringLiteral("SET GLOBAL innodb_max_dirty_pages_pct = DEFAULT"));
}

double peakMemoryMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is read as kilobytes, so 204800 gives 200.0 MB.
    return usage.ru_maxrss / 1024.0;
}

}  // namespace zelvar::bench

int main(int argc, char* argv[]) {
    zelvar::app::readTimeZoneOnce();
    // The C locale in both the C library and Qt, so numbers print with a point as decimal
    // separator.
    std::setlocale(LC_ALL, "C");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    zelvar::bench::BenchContext context{{}, {}, out};
    const qsizetype portAt = args.indexOf(QStringLiteral("--port"));
    if (portAt < 0 || portAt + 1 >= args.size()) {
        out << "uso: zelvar_bench --port PORTA [NOME...]\n";
        return 2;
    }
    context.server.port = args.at(portAt + 1).toInt();
    // --port and its value may stand anywhere; once they are removed, what is left are benchmark
    // names.
    args.remove(portAt, 2);
    QTemporaryDir work;
    context.workFolder = work.path();

    int failures = 0;
    for (const auto& [name, function] : zelvar::bench::registry()) {
        // A name given that no benchmark registered is never matched and runs nothing.
        if (!args.isEmpty() && !args.contains(name))
            continue;
        out << "== " << name << " ==\n";
        out.flush();
        // Each benchmark returning nonzero counts once; any such count makes the exit status 1.
        failures += function(context) != 0;
    }
    out << QStringLiteral("pico de memória: %1 MB\n").arg(zelvar::bench::peakMemoryMb(), 0, 'f', 1);
    return failures == 0 ? 0 : 1;
}

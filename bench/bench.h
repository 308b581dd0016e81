#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTextStream>
#include <functional>

#include "demo/installation.h"

namespace zelvar::bench {

// What every benchmark gets: the MariaDB server to work on (its databases are
// dropped and made again by the benchmark itself) and a place to print.
struct BenchContext {
    demo::ServerInstallation server;
    QString workFolder;  // a scratch folder for alias files and data files
    QTextStream& out;
};

using BenchFunction = std::function<int(BenchContext&)>;

// Registers a benchmark under a name; `zelvar_bench NAME` runs it, no name
// runs them all in name order.
struct BenchRegistration {
    BenchRegistration(const char* name, BenchFunction function);
};

// Prints one figure beside its anchor and their ratio, in one aligned line.
void report(QTextStream& out, const QString& what, double seconds, const QString& anchorName, double anchorSeconds);

// Lets the server write out the pages of a bulk load or of a generated
// installation before anything is timed, so that nothing is measured against
// that flushing (gives up after two minutes). Throws std::runtime_error.
void settleServer(const QSqlDatabase& db);

// Peak resident memory of the process so far, in megabytes.
double peakMemoryMb();

}  // namespace zelvar::bench

#define ZELVAR_BENCH_CONCAT2(a, b) a##b
#define ZELVAR_BENCH_CONCAT(a, b) ZELVAR_BENCH_CONCAT2(a, b)
// Defines a benchmark: ZELVAR_BENCHMARK("products") { ...; return 0; }
#define ZELVAR_BENCHMARK(name)                                                                    \
    static int ZELVAR_BENCH_CONCAT(benchBody, __LINE__)(::zelvar::bench::BenchContext & context); \
    static ::zelvar::bench::BenchRegistration ZELVAR_BENCH_CONCAT(benchRegistration, __LINE__)(   \
        name, ZELVAR_BENCH_CONCAT(benchBody, __LINE__));                                          \
    static int ZELVAR_BENCH_CONCAT(benchBody, __LINE__)(::zelvar::bench::BenchContext & context)

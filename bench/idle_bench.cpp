// An idle `--once` over the benchmark installation: start-up and one cycle
// with nothing to do, after a first one that brought every target up to
// date. Prints the statements the server took and the wall-clock time.

#include <QTemporaryDir>

#include "app/headless.h"
#include "export_bench.h"

namespace zelvar::bench {
namespace {

// One `--once`, as the program runs it in the installation's folder (its
// settings file beside the alias file); its exit status.
int runOnce(const BenchContext& context, bool everyStep) {
    app::HeadlessOptions options;
    options.verbose = everyStep;  // a line for every step, even one that moved nothing
    options.executablePath = QStringLiteral("zelvar_bench");
    options.aliases = store::AliasFile(exporting::aliasFile(context));
    const QString before = QDir::currentPath();
    QDir::setCurrent(context.workFolder);
    const int status = app::runOnce(options);
    QDir::setCurrent(before);
    return status;
}

}  // namespace

ZELVAR_BENCHMARK("idle") {
    exporting::ensureInstallation(context);
    demo::writeConfiguration(context.workFolder);
    // The program's own settings and logs stay in a scratch folder.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const double first = exporting::secondsOf([&] { runOnce(context, false); });
    context.out << QStringLiteral("primeiro --once (atualiza tudo): %1 s\n").arg(first, 0, 'f', 3);

    std::unique_ptr<store::Databases> db = exporting::connect(context);
    store::ConnectionUse pointOfSale(db->paf);
    for (int run = 1; run <= 2; ++run) {
        int status = 0;
        double seconds = 0;
        const exporting::CounterDelta counters = exporting::countersAcross(
            db->paf, [&] { seconds = exporting::secondsOf([&] { status = runOnce(context, true); }); });
        context.out << QStringLiteral(
                           "--once sem nada a fazer: %1 s, %2 comandos no servidor, "
                           "%3 UPDATE, saída %4\n")
                           .arg(seconds, 0, 'f', 3)
                           .arg(counters.statements)
                           .arg(counters.updates)
                           .arg(status);
        context.out.flush();
    }
    return 0;
}

}  // namespace zelvar::bench

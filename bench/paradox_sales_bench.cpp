// The sales import into a back office that is a folder of Paradox tables,
// beside the same import into the same back office in SQLite: one demo
// installation made twice at the scale below (receipts waiting, a large
// `Estoque`), then a first `--once` in each, every step's line printed (the
// sales step's line gives its own time), then an idle `--once`. The sizes come
// from ZELVAR_BENCH_PRODUCTS, _MOVEMENTS and _RECEIPTS. (The demo's keyed
// tables are written with a primary index of one level: a few thousand
// products at most.)

#include <QDir>
#include <QTemporaryDir>

#include "app/headless.h"
#include "bench.h"
#include "demo/installation.h"
#include "demo/paradox_installation.h"
#include "export_bench.h"

namespace zelvar::bench {
namespace {

demo::Scale salesScale() {
    demo::Scale scale;
    scale.products = qEnvironmentVariableIntValue("ZELVAR_BENCH_PRODUCTS");
    scale.products = scale.products > 0 ? scale.products : 1500;
    scale.stockMovements = qEnvironmentVariableIntValue("ZELVAR_BENCH_MOVEMENTS");
    scale.stockMovements = scale.stockMovements > 0 ? scale.stockMovements : 300000;
    scale.receipts = qEnvironmentVariableIntValue("ZELVAR_BENCH_RECEIPTS");
    scale.receipts = scale.receipts > 0 ? scale.receipts : 2000;
    scale.clients = 2000;
    scale.orders = 400;
    return scale;
}

// One `--once` in the installation's folder; its exit status.
int runOnce(const QString& folder) {
    app::HeadlessOptions options;
    options.verbose = true;
    options.executablePath = QStringLiteral("zelvar_bench");
    options.aliases = store::AliasFile(QDir(folder).filePath(QStringLiteral("aliases.ini")));
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder);
    const int status = app::runOnce(options);
    QDir::setCurrent(before);
    return status;
}

void measure(BenchContext& context, const QString& what, const QString& folder) {
    for (const char* run : {"primeiro --once", "--once sem nada a fazer"}) {
        context.out << what << QStringLiteral(", ") << QLatin1String(run) << QStringLiteral(":\n");
        context.out.flush();
        int status = 0;
        const double seconds = exporting::secondsOf([&] { status = runOnce(folder); });
        context.out << QStringLiteral("  %1 s, saída %2\n").arg(seconds, 0, 'f', 2).arg(status);
        context.out.flush();
    }
}

}  // namespace

ZELVAR_BENCHMARK("paradox-sales") {
    const demo::Scale scale = salesScale();
    QTemporaryDir base;
    // ZELVAR_BENCH_KEEP=1: the installations are made and kept, not run, for
    // a run by hand (its memory, say: the making's own peak hides it here).
    base.setAutoRemove(qEnvironmentVariableIntValue("ZELVAR_BENCH_KEEP") != 1);
    QTemporaryDir config;  // the program's own settings and logs
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString sqlite = QDir(base.path()).filePath(QStringLiteral("sqlite"));
    const QString paradox = QDir(base.path()).filePath(QStringLiteral("paradox"));
    context.out << QStringLiteral("%1 produtos, %2 movimentos, %3 cupons à espera\n")
                       .arg(scale.products)
                       .arg(scale.stockMovements)
                       .arg(scale.receipts);
    context.out.flush();
    demo::createDemoInstallation(sqlite, scale);
    demo::createParadoxDemoInstallation(paradox, scale);
    if (!base.autoRemove()) {
        context.out << QStringLiteral("instalações em %1\n").arg(base.path());
        return 0;
    }
    measure(context, QStringLiteral("retaguarda SQLite"), sqlite);
    measure(context, QStringLiteral("retaguarda Paradox"), paradox);
    return 0;
}

}  // namespace zelvar::bench

#pragma once

// What the export benchmarks share: one installation at benchmark scale per
// process, an installation's connections to it, the server's counters.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <functional>
#include <memory>

#include "bench.h"
#include "demo/installation.h"
#include "store/databases.h"
#include "store/query.h"
#include "sync/clock.h"
#include "sync/step.h"

namespace zelvar::bench::exporting {

// Makes the benchmark-scale installation (100,000 products, 1,000,000 stock
// movements) on the server the first time a benchmark of this process asks,
// with its alias file in the work folder (see aliasFile). With
// ZELVAR_BENCH_REUSE=1 the installation a previous run left on the server is
// used as it is.
inline QString aliasFile(const BenchContext& context) {
    return QDir(context.workFolder).filePath(QStringLiteral("aliases.ini"));
}

inline void ensureInstallation(BenchContext& context) {
    static bool made = qEnvironmentVariableIntValue("ZELVAR_BENCH_REUSE") == 1;
    const QString aliases = aliasFile(context);
    demo::writeServerAliases(aliases, context.server);
    if (made)
        return;
    QElapsedTimer timer;
    timer.start();
    // ZELVAR_BENCH_SMALL=1: the demo's own scale, to see quickly what a run sends.
    const bool small = qEnvironmentVariableIntValue("ZELVAR_BENCH_SMALL") == 1;
    demo::createServerInstallation(context.server, aliases, small ? demo::Scale{} : demo::Scale::benchmark());
    context.out
        << QStringLiteral("instalação de teste gerada em %1 s\n").arg(timer.elapsed() / 1000.0, 0, 'f', 1);
    store::Connection pointOfSale(QStringLiteral("PAF"), true);
    pointOfSale.setAliasFile(store::AliasFile(aliases));
    pointOfSale.setAlias(QStringLiteral("PAF"));
    pointOfSale.open();
    settleServer(pointOfSale.database());
    context.out.flush();
    made = true;
}

// The installation's four connections, as the program configures them.
inline std::unique_ptr<store::Databases> connect(const BenchContext& context) {
    auto db = std::make_unique<store::Databases>(store::AliasFile(aliasFile(context)));
    db->confeccao.setAlias(QStringLiteral("Retaguarda"));
    return db;
}

// Runs a step as the cycle does, on the system clock.
inline void runStep(sync::Step& step, store::Databases& db, std::int32_t installationNumber = 0) {
    static const sync::SystemClock clock;
    const QString manterOs = QStringLiteral("Não");
    sync::StepContext context{db, installationNumber, manterOs, clock, [](const QString&) {}, std::nullopt};
    step.run(context);
}

// Wall-clock seconds a piece of work takes.
inline double secondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// The best of three timings.
inline double bestOfThree(const std::function<void()>& work) {
    double best = secondsOf(work);
    for (int i = 0; i < 2; ++i)
        best = std::min(best, secondsOf(work));
    return best;
}

// A server-wide status counter ("Questions", "Com_update", "Innodb_rows_read").
inline qint64 serverCounter(store::Connection& connection, const QString& name) {
    store::Query query(connection,
                       QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                      "WHERE VARIABLE_NAME = :Nome"));
    query.bind(QStringLiteral("Nome"), name.toUpper()).exec();
    return query.next() ? query.integer(QStringLiteral("VARIABLE_VALUE")) : -1;
}

// The difference of some server counters across a piece of work, less the
// statements that read them.
struct CounterDelta {
    qint64 statements = 0;
    qint64 updates = 0;
    qint64 rowsRead = 0;
};

inline CounterDelta countersAcross(store::Connection& connection, const std::function<void()>& work) {
    const qint64 questions = serverCounter(connection, QStringLiteral("Questions"));
    const qint64 updates = serverCounter(connection, QStringLiteral("Com_update"));
    const qint64 rows = serverCounter(connection, QStringLiteral("Innodb_rows_read"));
    work();
    CounterDelta delta;
    // The three readings before the work, and the first one after it.
    delta.statements = serverCounter(connection, QStringLiteral("Questions")) - questions - 3;
    delta.updates = serverCounter(connection, QStringLiteral("Com_update")) - updates;
    delta.rowsRead = serverCounter(connection, QStringLiteral("Innodb_rows_read")) - rows;
    return delta;
}

}  // namespace zelvar::bench::exporting

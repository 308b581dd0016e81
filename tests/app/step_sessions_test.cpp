// How often a step opens a session on the server: the back office's
// connection closes between steps, and a step that ran each statement in a
// session of its own would pay a connection and its set-up per statement.
#include "app/schema_upgrade.h"
#include "app/step_registry.h"
#include "demo/generator.h"
#include "store/query.h"
#include "support/step_harness.h"

namespace zelvar::app::testing {
namespace {

class StepSessions : public test::StepTest {
protected:
    StepSessions() : StepTest(QDateTime(QDate::currentDate(), QTime(18, 0))) {}

    // The sessions the server has opened so far, asked on the point of
    // sale's connection, which stays open.
    qint64 sessionsOpened() {
        const QList<store::Record> rows =
            test::rows(db().paf, QStringLiteral("SHOW GLOBAL STATUS LIKE 'Connections'"));
        return rows.isEmpty() ? -1 : rows.first().qtRecord().value(1).toLongLong();
    }
};

// With nothing to do, each step opens the back office once; the products
// step reads it on a second session too, the sales step opens the point of
// sale's second connection and the stock step reads the till's quantities
// on a session of its own.
TEST_P(StepSessions, AnIdleStepOpensEachConnectionItUsesOnce) {
    if (!test::traits(engine()).hasServerConnections || engine() != test::Engine::MariaDb)
        GTEST_SKIP() << "the server counts the sessions it opens";
    freshDatabases();
    demo::Scale scale;
    scale.now = clock.now().addSecs(-3600);
    demo::generate(demo::Target{db().confeccao, db().paf, db().balcao}, scale);
    upgradePointOfSaleSchema(db());
    upgradeCounterSchema(db());
    for (const StepId id : kAllSteps)
        runStep(*makeStep(id));
    clock.set(clock.now().addSecs(60));

    const struct {
        StepId id;
        int sessions;
    } expected[] = {
        {StepId::Empresa, 1}, {StepId::Usuarios, 1}, {StepId::Vendedor, 1}, {StepId::Produtos, 2},
        {StepId::Vendas, 2},  {StepId::Estoque, 2},  {StepId::Clientes, 1}, {StepId::Prevendas, 1},
    };
    for (const auto& step : expected) {
        SCOPED_TRACE(stepName(step.id).toStdString());
        const qint64 before = sessionsOpened();
        runStep(*makeStep(step.id));
        EXPECT_EQ(sessionsOpened() - before, step.sessions);
    }
}

ZELVAR_INSTANTIATE_FOR_ENGINES(StepSessions);

}  // namespace
}  // namespace zelvar::app::testing

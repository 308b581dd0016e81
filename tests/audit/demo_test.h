#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantHash>

#include "app/schema_upgrade.h"
#include "demo/generator.h"
#include "store/query.h"
#include "support/step_harness.h"

namespace zelvar::audit::testing {

inline QString t(const char* text) {
    return QString::fromUtf8(text);
}

// Runs one statement with named values.
inline void execute(store::Connection& connection, const QString& sql, const QVariantHash& values = {}) {
    store::Query query(connection, sql);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        query.bind(it.key(), it.value());
    query.exec();
}

// A demo installation on the test's engine, with the columns start-up adds,
// on a clock at 18:00 today. The installation is made as of that clock: made
// as of the real time, its stamps would lie ahead of the clock in the
// evening, and the steps copy a row stamped ahead again at every run.
class DemoTest : public test::StepTest {
protected:
    DemoTest() : StepTest(QDateTime(QDate::currentDate(), QTime(18, 0))) {
        freshDatabases();
        demo::Scale scale;
        scale.now = clock.now();
        demo::generate(demo::Target{db().confeccao, db().paf, db().balcao}, scale);
        app::upgradePointOfSaleSchema(db());
        app::upgradeCounterSchema(db());
    }
};

}  // namespace zelvar::audit::testing

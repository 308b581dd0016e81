// One outage, one line: the driver's warnings about statements it could not
// free on a broken connection do not reach the output. A program of its own,
// so that the handler that records the output is in place before the first
// server connection of the process.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "store/error.h"
#include "store_test_helpers.h"
#include "support/connection_faults.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

QStringList& output() {
    static QStringList lines;
    return lines;
}

void record(QtMsgType, const QMessageLogContext&, const QString& message) {
    output() << message;
}

TEST(DriverMessagesTest, AKilledConnectionWithOpenStatementsPrintsNoDriverWarnings) {
    if (!testEngines().size() || testEngines().back() != Engine::MariaDb)
        GTEST_SKIP() << "no MariaDB test server";
    const QtMessageHandler before = qInstallMessageHandler(record);
    {
        ScratchDatabases scratch(Engine::MariaDb);
        store::Connection& db = scratch.paf();
        run(db, QStringLiteral("CREATE TABLE Itens (ID INTEGER PRIMARY KEY, Nome VARCHAR(10))"));
        {
            std::vector<std::unique_ptr<store::Query>> statements;
            for (int i = 0; i < 12; ++i) {
                statements.push_back(std::make_unique<store::Query>(
                    db, QStringLiteral("SELECT Nome FROM Itens WHERE ID = :ID")));
                statements.back()->bind(QStringLiteral("ID"), i).exec();
            }
            ConnectionKiller().kill(db);
            EXPECT_THROW(statements.front()->bind(QStringLiteral("ID"), 5).exec(), store::DbError);
        }
        // A message of anyone else still gets through.
        qWarning("zelvar: a warning of the program's own");
    }
    qInstallMessageHandler(before);
    EXPECT_EQ(output().filter(QStringLiteral("unable to free statement handle")).size(), 0);
    EXPECT_TRUE(output().contains(QStringLiteral("zelvar: a warning of the program's own")))
        << output().join(u'\n').toStdString();
}

}  // namespace
}  // namespace zelvar::test

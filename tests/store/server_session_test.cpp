// Sessions on the MariaDB server: read committed, never carried into a new
// session by the client library, and never waiting for good on a server that
// stops answering.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "store/alias_file.h"
#include "store/bulk_load.h"
#include "store/error.h"
#include "store/transaction.h"
#include "store_test_helpers.h"
#include "support/connection_faults.h"
#include "support/scoped_environment.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

using store::Connection;
using store::DbError;
using store::ErrorKind;
using store::Query;

// Engines without server connections skip in SetUp, before EngineTest::SetUp runs for them.
class ServerSessionTest : public EngineTest {
protected:
    void SetUp() override {
        if (!test::traits(GetParam()).hasServerConnections)
            GTEST_SKIP() << "sessions of a server";
        EngineTest::SetUp();
    }
};

// The level is read from the session's @@tx_isolation, on all four scratch connections, paf2
// included.
TEST_P(ServerSessionTest, EveryConnectionReadsCommitted) {
    for (Connection* db :
         {&scratch().confeccao(), &scratch().paf(), &scratch().paf2(), &scratch().balcao()}) {
        SCOPED_TRACE(db->databaseName().toStdString());
        Query level(*db, QStringLiteral("SELECT @@tx_isolation AS Nivel"));
        level.exec();
        ASSERT_TRUE(level.next());
        EXPECT_EQ(level.text(QStringLiteral("Nivel")), QStringLiteral("READ-COMMITTED"));
    }
}

// The statements after the kill must not run on a new session in autocommit:
// the transaction fails, nothing of it stays, and the connection opens again
// only when the cycle lets it (closeIfLost at the next tick).
TEST_P(ServerSessionTest, AConnectionKilledInATransactionFailsItAndOpensAgainOnlyAtTheNextTick) {
    for (Connection* db : {&scratch().paf(), &scratch().confeccao()}) {
        SCOPED_TRACE(db->databaseName().toStdString());
        // The table is created before the transaction starts, so it survives the rollback and the
        // final count can read it.
        run(*db, QStringLiteral("CREATE TABLE Vendas (ID INTEGER PRIMARY KEY)"));
        ConnectionKiller killer;
        {
            store::Transaction transaction(*db);
            run(*db, QStringLiteral("INSERT INTO Vendas (ID) VALUES (17)"));
            killer.kill(*db);
            // Either the insert or the commit must throw. Reaching ADD_FAILURE means both went
            // through after the kill.
            try {
                run(*db, QStringLiteral("INSERT INTO Vendas (ID) VALUES (23)"));
                transaction.commit();
                ADD_FAILURE() << "the transaction went on after its connection was killed";
            } catch (const DbError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::Connection) << e.what();
            }
            // The connection is now lost and closed, and it stays closed: another statement still
            // throws rather than opening a new session.
            EXPECT_TRUE(db->isLost());
            EXPECT_FALSE(db->isOpen());
            EXPECT_THROW(run(*db, QStringLiteral("INSERT INTO Vendas (ID) VALUES (29)")), DbError);
        }
        // Leaving the transaction's scope does not reopen the connection either.
        EXPECT_THROW(integers(*db, QStringLiteral("SELECT COUNT(*) FROM Vendas")), DbError)
            << "a lost connection opened again before the next tick";
        // Only after closeIfLost does the next statement run. A count of 0 there shows that the
        // insert of 17 did not stay.
        db->closeIfLost();
        EXPECT_EQ(integers(*db, QStringLiteral("SELECT COUNT(*) FROM Vendas")), QList<qint64>{0});
        EXPECT_FALSE(db->isLost());
    }
}

// On a killed connection, BulkLoad::available must throw and leave the connection marked lost
// instead of returning an answer.
TEST_P(ServerSessionTest, TheBulkLoadCheckOnAKilledConnectionFailsTheTransaction) {
    Connection& db = scratch().paf();
    run(db, QStringLiteral("CREATE TABLE Carga (ID INTEGER PRIMARY KEY)"));
    ConnectionKiller killer;
    store::Transaction transaction(db);
    run(db, QStringLiteral("INSERT INTO Carga (ID) VALUES (41)"));
    killer.kill(db);
    EXPECT_THROW(store::BulkLoad::available(db, QStringLiteral("Carga")), DbError);
    EXPECT_TRUE(db.isLost());
}

// Through a relay that stops passing anything on: the statement fails with
// the alias file's read timeout instead of waiting for the server.
TEST_P(ServerSessionTest, AServerThatStopsAnsweringFailsTheStatementAfterTheReadTimeout) {
    // The alias points at the relay's port rather than the server's, so all traffic passes through
    // the relay and can be frozen.
    FreezingRelay relay(mysqlTestPort());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("aliases.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Short whole-second timeouts keep the wait brief. They also satisfy the whole-number rule
    // that the last test checks.
    file.write(QStringLiteral("[Lento]\nDRIVER=MYSQL\nDATABASE=paf\nHOST=127.0.0.1\nPORT=%1\nUSER NAME=root\n"
                              "PASSWORD=\nCONNECT TIMEOUT=3\nREAD TIMEOUT=2\nWRITE TIMEOUT=2\n")
                   .arg(relay.port())
                   .toUtf8());
    file.close();
    Connection db(QStringLiteral("PAF"), true);
    db.setAliasFile(store::AliasFile(path));
    db.setAlias(QStringLiteral("Lento"));
    db.open();
    // A first statement that succeeds shows the relay passes traffic before the freeze.
    EXPECT_EQ(integers(db, QStringLiteral("SELECT 31")), QList<qint64>{31});
    relay.freeze();
    try {
        integers(db, QStringLiteral("SELECT 37"));
        ADD_FAILURE() << "the statement waited for the server until it answered again";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Connection) << e.what();
    }
    EXPECT_TRUE(db.isLost());
}

// Each value is written in turn into the same file, truncated every round. find must refuse each
// one with a message naming READ TIMEOUT, so zero, negatives, units and fractions are all
// rejected.
TEST(ServerSessionAliasTest, ATimeoutThatIsNotAWholeNumberOfSecondsIsRefused) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* value : {"0", "-5", "2s", "1.5"}) {
        SCOPED_TRACE(value);
        const QString path = folder.filePath(QStringLiteral("aliases.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[PAF]\nDRIVER=MYSQL\nDATABASE=paf\nREAD TIMEOUT=") + value + "\n");
        file.close();
        try {
            store::AliasFile(path).find(QStringLiteral("PAF"));
            ADD_FAILURE() << "accepted";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("READ TIMEOUT"))) << e.what();
        }
    }
}

ZELVAR_INSTANTIATE_FOR_ENGINES(ServerSessionTest);

}  // namespace
}  // namespace zelvar::test

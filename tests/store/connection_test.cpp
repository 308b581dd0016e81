// Connections: opened on demand, closed when unused unless they keep
// themselves open, and refused with a message that says why.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include "store/alias_file.h"
#include "store/error.h"
#include "store_test_helpers.h"
#include "support/scoped_environment.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

using store::Connection;
using store::Query;

class ConnectionTest : public EngineTest {
protected:
    // The server's id of the session, or nothing where the engine has none.
    std::optional<qint64> sessionId(Connection& db) {
        if (engine() != Engine::MariaDb)
            return std::nullopt;
        return integers(db, QStringLiteral("SELECT CONNECTION_ID()")).value(0);
    }
};

TEST_P(ConnectionTest, ConnectionsThatDoNotKeepThemselvesOpenCloseWithTheirLastQuery) {
    struct KeepCase {
        const char* name;
        Connection* connection;
        bool keeps;
    };
    const KeepCase cases[] = {
        {"Confeccao", &scratch().confeccao(), false},
        {"PAF2", &scratch().paf2(), false},
        {"PAF", &scratch().paf(), true},
        {"Balcao", &scratch().balcao(), true},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Connection& db = *c.connection;
        ASSERT_EQ(db.keepsConnection(), c.keeps);
        const QString table = QStringLiteral("Contador%1").arg(QString::fromLatin1(c.name));
        run(db, QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY)").arg(table));
        EXPECT_EQ(db.isOpen(), c.keeps);

        std::optional<qint64> firstSession;
        {
            Query first(db, QStringLiteral("INSERT INTO %1 (ID) VALUES (1)").arg(table));
            first.exec();
            firstSession = sessionId(db);
            {
                Query second(db, QStringLiteral("SELECT ID FROM %1").arg(table));
                second.exec();
            }
            EXPECT_TRUE(db.isOpen()) << "closed while a query still used it";
        }
        EXPECT_EQ(db.isOpen(), c.keeps);

        // Opened again by the next query, with what was written before.
        EXPECT_EQ(integers(db, QStringLiteral("SELECT ID FROM %1").arg(table)), QList<qint64>{1});
        const std::optional<qint64> nextSession = sessionId(db);
        if (firstSession && nextSession) {
            EXPECT_EQ(*firstSession == *nextSession, c.keeps) << "sessions " << *firstSession << ", " << *nextSession;
        }
        EXPECT_EQ(db.isOpen(), c.keeps);
    }
}

ZELVAR_INSTANTIATE_FOR_ENGINES(ConnectionTest);

void expectRefused(Connection& db, const QStringList& mentions) {
    try {
        db.open();
        ADD_FAILURE() << "the connection opened";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.kind(), store::ErrorKind::Connection);
        for (const QString& mention : mentions)
            EXPECT_TRUE(e.message().contains(mention)) << "no \"" << mention.toStdString() << "\" in: " << e.what();
    }
    EXPECT_FALSE(db.isOpen());
}

TEST(ConnectionAliasTest, AMissingAliasNamesTheAliasAndTheFilesLookedAt) {
    if (QFileInfo::exists(QStringLiteral("/etc/zelvar/aliases.ini")))
        GTEST_SKIP() << "/etc/zelvar/aliases.ini exists on this machine";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // No aliases.ini in the current directory either.
    ScopedCurrentDirectory current(folder.path());

    struct AliasCase {
        const char* name;
        const char* fileContents;  // nullptr: no alias file at all
    };
    const AliasCase cases[] = {
        {"alias file without the alias", "[PAF]\nDRIVER=SQLITE\nDATABASE=paf.db\n"},
        {"no alias file", nullptr},
    };
    for (const AliasCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("zelvar-aliases.ini"));
        QFile::remove(path);
        if (c.fileContents) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.fileContents);
        }
        ScopedEnvironment variable("ZELVAR_ALIASES", QFile::encodeName(path));
        const QStringList looked = c.fileContents ? QStringList{path} : store::AliasFile::searchPaths();
        ASSERT_TRUE(looked.contains(path));

        Connection db(QStringLiteral("Confeccao"), false);
        db.setAlias(QStringLiteral("Retaguarda"));
        expectRefused(db, QStringList{QStringLiteral("Retaguarda")} + looked);
        EXPECT_THROW(Query(db, QStringLiteral("SELECT 1")), store::DbError);
    }
}

TEST(ConnectionServerTest, AServerThatKeepsTheLetterCaseOfTableNamesIsRefused) {
    const int port = caseSensitiveMysqlTestPort();
    if (port == 0)
        GTEST_SKIP() << "no server with lower_case_table_names=0 (ZELVAR_TEST_MYSQL_CASE_SENSITIVE_PORT)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("aliases.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[PAF]\nDRIVER=MYSQL\nDATABASE=\nHOST=127.0.0.1\nPORT=%1\nUSER NAME=root\nPASSWORD=\n")
                   .arg(port)
                   .toUtf8());
    file.close();
    ScopedEnvironment variable("ZELVAR_ALIASES", QFile::encodeName(path));

    Connection db(QStringLiteral("PAF"), true);
    db.setAlias(QStringLiteral("PAF"));
    expectRefused(db, {QStringLiteral("PAF"), QStringLiteral("lower_case_table_names")});
}

}  // namespace
}  // namespace zelvar::test

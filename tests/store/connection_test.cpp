// Connections: opened on demand, closed when unused unless they keep
// themselves open, and refused with a message that says why.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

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
        // Engines without server connections have no session id. Returning nothing lets callers
        // skip the comparison.
        if (!test::traits(engine()).hasServerConnections)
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
    // Confeccao and PAF2 close when unused, while PAF and Balcao keep themselves open.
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
        // Right after run finishes, a connection that does not keep itself open is already closed
        // again.
        EXPECT_EQ(db.isOpen(), c.keeps);

        std::optional<qint64> firstSession;
        {
            // The inner query ends while this one still lives. The connection must stay open until
            // the last query using it is gone.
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
        // When both ids exist, they match only for a connection that kept itself open. A
        // connection that closed comes back as a new server session.
        if (firstSession && nextSession) {
            EXPECT_EQ(*firstSession == *nextSession, c.keeps)
                << "sessions " << *firstSession << ", " << *nextSession;
        }
        EXPECT_EQ(db.isOpen(), c.keeps);
    }
}

// Whoever reads an error (an error box, the failure log) learns which of the
// installation's databases failed, whatever the kind.
TEST_P(ConnectionTest, EveryErrorOfAConnectionNamesItsDatabase) {
    const struct {
        const char* what;
        const char* sql;
        store::ErrorKind kind;
    } cases[] = {
        {"a refused statement", "SELECT Coluna FROM Tabela_Que_Nao_Existe", store::ErrorKind::Statement},
        {"a parameter left unbound", "SELECT 1 FROM Sobra WHERE ID = :Falta", store::ErrorKind::Data},
    };
    for (Connection* db : {&scratch().confeccao(), &scratch().paf(), &scratch().balcao()}) {
        SCOPED_TRACE(db->databaseName().toStdString());
        run(*db, QStringLiteral("CREATE TABLE Sobra (ID INTEGER PRIMARY KEY)"));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            try {
                Query query(*db, QString::fromLatin1(c.sql));
                query.exec();
                ADD_FAILURE() << "the statement ran";
            } catch (const store::DbError& e) {
                EXPECT_EQ(e.kind(), c.kind) << e.what();
                // The message must start with the database's name followed by ": ".
                EXPECT_TRUE(e.message().startsWith(db->databaseName() + QStringLiteral(": "))) << e.what();
            }
        }
        try {
            // Looking up a missing table must also name the database, though not necessarily at
            // the start of the message.
            db->table(QStringLiteral("Tabela_Que_Nao_Existe"));
            ADD_FAILURE() << "a table that does not exist was found";
        } catch (const store::DbError& e) {
            EXPECT_TRUE(e.message().contains(db->databaseName())) << e.what();
        }
    }
}

ZELVAR_INSTANTIATE_FOR_ENGINES(ConnectionTest);

// open must throw a Connection-kind error whose message contains every mention, and the connection
// must stay closed afterwards.
void expectRefused(Connection& db, const QStringList& mentions) {
    try {
        db.open();
        ADD_FAILURE() << "the connection opened";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.kind(), store::ErrorKind::Connection);
        for (const QString& mention : mentions)
            EXPECT_TRUE(e.message().contains(mention))
                << "no \"" << mention.toStdString() << "\" in: " << e.what();
    }
    EXPECT_FALSE(db.isOpen());
}

TEST(ConnectionAliasTest, AMissingAliasNamesTheAliasAndTheFilesLookedAt) {
    // A system-wide alias file could define the alias under test, so the test cannot run beside
    // one.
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
        // Removed at the start of each case, so the no-file case finds nothing left by the case
        // before.
        QFile::remove(path);
        if (c.fileContents) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.fileContents);
        }
        // The installation's search, with the override pointing at a file
        // that does not exist, or the one file a test gives.
        ScopedEnvironment variable("ZELVAR_ALIASES", QFile::encodeName(path));
        // A given file is read alone. Without one, installed() runs the full search, which
        // includes the path the variable names.
        const store::AliasFile aliases =
            c.fileContents ? store::AliasFile(path) : store::AliasFile::installed();
        const QStringList looked = aliases.searchPaths();
        ASSERT_TRUE(looked.contains(path));

        Connection db(QStringLiteral("Confeccao"), false);
        db.setAliasFile(aliases);
        db.setAlias(QStringLiteral("Retaguarda"));
        // The message must name the missing alias and every path that was searched.
        expectRefused(db, QStringList{QStringLiteral("Retaguarda")} + looked);
        // Building a Query on a connection that cannot open throws as well.
        EXPECT_THROW(Query(db, QStringLiteral("SELECT 1")), store::DbError);
    }
}

// Two installations side by side, each alias file beside its SQLite file: every
// connection reads the file it was given, a relative DATABASE from that file's
// folder, and the environment read once by installed() is never read again.
TEST(ConnectionAliasTest, EachConnectionReadsTheAliasFileItWasGiven) {
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    // DATABASE is relative, so each connection must resolve it against the folder of its own alias
    // file.
    const QString text = QStringLiteral("[Retaguarda]\nDRIVER=SQLITE\nDATABASE=dados/loja.db\n");
    for (const QTemporaryDir* folder : {&first, &second}) {
        ASSERT_TRUE(QDir(folder->path()).mkpath(QStringLiteral("dados")));
        QFile file(folder->filePath(QStringLiteral("aliases.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // The current directory holds neither installation's file.
    QTemporaryDir elsewhere;
    // A path resolved from the current directory would land here, and the last check looks for
    // one.
    ScopedCurrentDirectory current(elsewhere.path());
    std::optional<ScopedEnvironment> variable;
    variable.emplace("ZELVAR_ALIASES", QFile::encodeName(first.filePath(QStringLiteral("aliases.ini"))));
    // installed() reads the variable now. Afterwards the variable is unset, then pointed at a
    // missing file in the second folder; this connection must still use the first folder.
    const store::AliasFile installed = store::AliasFile::installed();
    variable.reset();
    ScopedEnvironment moved("ZELVAR_ALIASES", QFile::encodeName(second.filePath(QStringLiteral("nada.ini"))));

    // Each installation is paired with a marker value that is written and read back.
    const std::pair<store::AliasFile, qint64> installations[] = {
        {installed, 4127},
        {store::AliasFile(second.filePath(QStringLiteral("aliases.ini"))), 9353},
    };
    std::vector<std::unique_ptr<Connection>> connections;
    for (const auto& [aliases, value] : installations) {
        auto db = std::make_unique<Connection>(QStringLiteral("Confeccao"), false);
        db->setAliasFile(aliases);
        db->setAlias(QStringLiteral("Retaguarda"));
        // Lets the SQLite file be created where the alias file points, since it does not exist
        // yet.
        db->setCreateIfMissing(true);
        run(*db, QStringLiteral("CREATE TABLE Marca (Valor INTEGER)"));
        run(*db, QStringLiteral("INSERT INTO Marca (Valor) VALUES (%1)").arg(value));
        connections.push_back(std::move(db));
    }
    // Each connection reads back only its own marker, so the two alias files led to two separate
    // databases.
    EXPECT_EQ(integers(*connections.at(0), QStringLiteral("SELECT Valor FROM Marca")), QList<qint64>{4127});
    EXPECT_EQ(integers(*connections.at(1), QStringLiteral("SELECT Valor FROM Marca")), QList<qint64>{9353});
    // A twin, for another thread, reads the same file.
    const std::unique_ptr<Connection> twin = connections.at(1)->twin();
    EXPECT_EQ(integers(*twin, QStringLiteral("SELECT Valor FROM Marca")), QList<qint64>{9353});
    EXPECT_TRUE(QFileInfo::exists(first.filePath(QStringLiteral("dados/loja.db"))));
    EXPECT_TRUE(QFileInfo::exists(second.filePath(QStringLiteral("dados/loja.db"))));
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("dados/loja.db"))));
}

TEST(ConnectionServerTest, AServerThatKeepsTheLetterCaseOfTableNamesIsRefused) {
    const int port = caseSensitiveMysqlTestPort();
    // Needs a server started with lower_case_table_names=0. The variable named in the skip message
    // gives its port.
    if (port == 0)
        GTEST_SKIP() << "no server with lower_case_table_names=0 (ZELVAR_TEST_MYSQL_CASE_SENSITIVE_PORT)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("aliases.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("[PAF]\nDRIVER=MYSQL\nDATABASE=\nHOST=127.0.0.1\nPORT=%1\nUSER NAME=root\nPASSWORD=\n")
            .arg(port)
            .toUtf8());
    file.close();
    Connection db(QStringLiteral("PAF"), true);
    db.setAliasFile(store::AliasFile(path));
    db.setAlias(QStringLiteral("PAF"));
    // Opening must fail with a message naming both the alias and the server setting that caused
    // the refusal.
    expectRefused(db, {QStringLiteral("PAF"), QStringLiteral("lower_case_table_names")});
}

}  // namespace
}  // namespace zelvar::test

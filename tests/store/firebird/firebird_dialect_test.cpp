// The Firebird dialect: where a SERVER NAME leads, and on a real server the
// catalogue's widths, bound dates and texts, NULLs in a NOT IN set, errors
// raised while fetching, result names, CHAR padding and a clean close.
#include "store/firebird/firebird_dialect.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "../store_test_helpers.h"
#include "store/batch_insert.h"
#include "store/connection.h"
#include "store/dates.h"
#include "store/error.h"
#include "store/positional_statement.h"
#include "store/query.h"
#include "store/table.h"
#include "store/transaction.h"
#include "support/engines.h"
#include "support/firebird_database.h"

namespace zelvar::test {
namespace {

using store::Query;

// One parse case: the SERVER NAME and the alias's own host and port as input, then the host, port
// and database expected.
struct LocationCase {
    const char* name;
    const char* serverName;
    const char* aliasHost;  // the alias's HOST, "" when absent
    // 0 when the alias gives no port.
    int aliasPort;
    const char* host;
    int port;
    const char* database;
};

// Where the server name gives no port, 3050 is expected. A path with no host falls back to the
// alias's host and port, or to the local host when the alias has none. A drive letter before the
// colon is not a host.
constexpr LocationCase kLocationCases[] = {
    {"host and path", "loja1:/dados/confeccao.fdb", "", 0, "loja1", 3050, "/dados/confeccao.fdb"},
    {"host, port and path", "loja1/3051:/dados/confeccao.fdb", "", 0, "loja1", 3051, "/dados/confeccao.fdb"},
    {"host and an alias of the server", "10.0.0.7:confeccao", "", 0, "10.0.0.7", 3050, "confeccao"},
    {"host and a Windows path", "loja1:C:\\Dados\\CONFECCAO.FDB", "", 0, "loja1", 3050,
     "C:\\Dados\\CONFECCAO.FDB"},
    {"a path alone: the alias's host and port", "/dados/confeccao.fdb", "10.0.0.5", 3052, "10.0.0.5", 3052,
     "/dados/confeccao.fdb"},
    {"a Windows drive is no host", "C:\\Dados\\CONFECCAO.FDB", "", 0, "127.0.0.1", 3050,
     "C:\\Dados\\CONFECCAO.FDB"},
    {"blanks around the name", "  loja1:/dados/x.fdb  ", "", 0, "loja1", 3050, "/dados/x.fdb"},
};

// Builds a minimal INTERBASE alias. An empty host and a port of 0 stand for "not given". The
// server name is trimmed here, so the blanks case depends on this trim.
store::AliasDefinition aliasWith(const QString& serverName, const QString& host = {}, int port = 0) {
    store::AliasDefinition alias;
    alias.name = QStringLiteral("Dorvak");
    alias.driver = QStringLiteral("INTERBASE");
    alias.serverName = serverName.trimmed();
    alias.host = host;
    alias.port = port;
    return alias;
}

// Each case runs under its own trace, so a failure names the case that broke.
TEST(FirebirdLocation, ServerNameGivesHostPortAndDatabase) {
    for (const LocationCase& c : kLocationCases) {
        SCOPED_TRACE(c.name);
        const store::FirebirdLocation location = store::firebirdLocation(
            aliasWith(QString::fromUtf8(c.serverName), QString::fromUtf8(c.aliasHost), c.aliasPort));
        EXPECT_EQ(location.host, QString::fromUtf8(c.host));
        EXPECT_EQ(location.port, c.port);
        EXPECT_EQ(location.database, QString::fromUtf8(c.database));
    }
}

// Refused: an empty name, a host with nothing after the colon, a port that is not a number, port
// 0, and a port with no host before it. Each must throw DbError rather than produce a location.
TEST(FirebirdLocation, ServerNameWithoutADatabaseOrWithABadPortIsRefused) {
    for (const char* serverName :
         {"", "loja1:", "loja1/porta:/dados/x.fdb", "loja1/0:/dados/x.fdb", "/3050:/x"}) {
        SCOPED_TRACE(serverName);
        EXPECT_THROW(store::firebirdLocation(aliasWith(QString::fromUtf8(serverName))), store::DbError);
    }
}

// A database file of its own on the test server, reached as the program's
// start-up reaches a back office: alias Dorvak, SERVER NAME among the
// connection's parameters.
class FirebirdDialectTest : public testing::Test {
protected:
    // Builds the fixture in order. A non-empty reason from unavailable skips the test; otherwise
    // the database is created and an alias file with the driver and password is written into the
    // temporary folder. The connection is then given that file, the alias and a SERVER NAME
    // parameter, and opened.
    void SetUp() override {
        if (const QString why = FirebirdDatabase::unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        // Constructed only after the availability check, which is why it is held in an optional.
        database_.emplace();
        ASSERT_TRUE(folder_.isValid());
        const QString aliases = folder_.filePath(QStringLiteral("aliases.ini"));
        QFile out(aliases);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QStringLiteral("[Dorvak]\nDRIVER=INTERBASE\nPASSWORD=%1\n")
                      .arg(FirebirdDatabase::password())
                      .toUtf8());
        out.close();
        db_ = std::make_unique<store::Connection>(QStringLiteral("Confeccao"), true);
        db_->setAliasFile(store::AliasFile(aliases));
        db_->setAlias(QStringLiteral("Dorvak"));
        db_->setParams({QStringLiteral("SERVER NAME=") + database_->serverName(),
                        QStringLiteral("USER NAME=SYSDBA"), QStringLiteral("password=tollbrisk")});
        db_->open();
    }

    // Destroys the connection before the database object, the reverse of the order in which SetUp
    // created them.
    void TearDown() override {
        db_.reset();
        database_.reset();
    }

    store::Connection& db() { return *db_; }

    std::optional<FirebirdDatabase> database_;
    // Holds the alias file for the life of the fixture; the folder is removed when the fixture is
    // destroyed.
    QTemporaryDir folder_;
    // Held by pointer so a test can destroy the connection early, as the last test does.
    std::unique_ptr<store::Connection> db_;
};

// Table and column lookups use different letter cases from the CREATE statement. Widths are in
// characters. The text BLOB and the non-text columns report a width of 0. The key comes back in
// upper case, since Firebird stores unquoted names that way.
TEST_F(FirebirdDialectTest, CatalogueGivesWidthsInCharactersAndWritesKeepAccents) {
    run(db(), QStringLiteral("CREATE TABLE Cad_Clientes (Codigo CHAR(5) NOT NULL PRIMARY KEY, "
                             "Nome VARCHAR(40), Cidade VARCHAR(12), Obs BLOB SUB_TYPE TEXT, "
                             "Limite NUMERIC(15,2), Cadastro TIMESTAMP)"));
    const store::TableInfo& table = db().table(QStringLiteral("cad_clientes"));
    ASSERT_TRUE(table.exists());
    struct Expected {
        const char* column;
        bool text;
        int width;
    };
    for (const Expected e :
         {Expected{"codigo", true, 5}, Expected{"Nome", true, 40}, Expected{"CIDADE", true, 12},
          Expected{"Obs", true, 0}, Expected{"Limite", false, 0}, Expected{"Cadastro", false, 0}}) {
        SCOPED_TRACE(e.column);
        const store::ColumnInfo* column = table.column(QString::fromLatin1(e.column));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->text, e.text);
        EXPECT_EQ(column->width, e.width);
    }
    EXPECT_EQ(table.primaryKey(), QStringList{QStringLiteral("CODIGO")});

    // Twelve characters, more than twelve bytes: cut in characters, the
    // server takes it without "string right truncation".
    store::Table clientes(db(), QStringLiteral("Cad_Clientes"));
    // Cidade is VARCHAR(12) and the value has 21 characters. The insert cuts it to 12 characters,
    // "São João da ", which is 14 bytes in UTF-8 because of the two accented letters; the trailing
    // blank is kept.
    clientes.insert({{QStringLiteral("Codigo"), QStringLiteral("C0417")},
                     {QStringLiteral("Cidade"), QStringLiteral("São João da Boa Vista")}});
    Query read(db(), QStringLiteral("SELECT Cidade FROM Cad_Clientes WHERE Codigo = :C"));
    read.bind(QStringLiteral("C"), QStringLiteral("C0417")).exec();
    ASSERT_TRUE(read.next());
    EXPECT_EQ(read.text(QStringLiteral("Cidade")), QStringLiteral("São João da "));
}

TEST_F(FirebirdDialectTest, DatesAreBoundNotReadAsText) {
    run(db(), QStringLiteral("CREATE TABLE Pedidos (ID INTEGER NOT NULL PRIMARY KEY, Emissao DATE, "
                             "Sincronizacao TIMESTAMP)"));
    struct DateCase {
        int id;
        QDate date;
        QDateTime stamp;
    };
    // Both stamps carry milliseconds, so the lookup below matches only if they are stored exactly.
    const DateCase cases[] = {
        {1, QDate(2026, 12, 7), QDateTime(QDate(2026, 12, 7), QTime(4, 35, 12, 347))},
        {2, QDate(2026, 12, 25), QDateTime(QDate(2026, 12, 25), QTime(23, 59, 58, 10))},
    };
    for (const DateCase& c : cases) {
        // Dates and stamps go in as bound values, never as formatted text.
        run(db(), QStringLiteral("INSERT INTO Pedidos (ID, Emissao, Sincronizacao) VALUES (:ID, :E, :S)"),
            {{QStringLiteral("ID"), c.id}, {QStringLiteral("E"), c.date}, {QStringLiteral("S"), c.stamp}});
    }
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.id);
        // Filtering on both bound values finds the row only if they round-trip unchanged. EXTRACT
        // checks that the server stored the day and month in their own places.
        Query read(db(), QStringLiteral("SELECT ID, EXTRACT(DAY FROM Emissao) AS Dia, "
                                        "EXTRACT(MONTH FROM Emissao) AS Mes, Emissao, Sincronizacao "
                                        "FROM Pedidos WHERE Sincronizacao = :S AND Emissao = :E"));
        read.bind(QStringLiteral("S"), c.stamp).bind(QStringLiteral("E"), c.date).exec();
        ASSERT_TRUE(read.next());
        EXPECT_EQ(read.integer(QStringLiteral("ID")), c.id);
        EXPECT_EQ(read.integer(QStringLiteral("Dia")), c.date.day());
        EXPECT_EQ(read.integer(QStringLiteral("Mes")), 12);
        EXPECT_EQ(read.value(QStringLiteral("Emissao")).toDate(), c.date);
        // The milliseconds stay (the layer reads whole seconds unless asked).
        EXPECT_TRUE(db().dialect().keepsMilliseconds());
        EXPECT_EQ(read.value(QStringLiteral("Sincronizacao")).toDateTime(), c.stamp);
        // dateTime() drops the milliseconds that value() keeps, so it must equal the stamp cut to
        // whole seconds.
        EXPECT_EQ(read.dateTime(QStringLiteral("Sincronizacao")), store::dates::toSecond(c.stamp));
        EXPECT_FALSE(read.next());
    }
    // Only the second case lies after the bound stamp.
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT ID FROM Pedidos WHERE Sincronizacao > :S ORDER BY ID"),
                       {{QStringLiteral("S"), QDateTime(QDate(2026, 12, 8), QTime(0, 0))}}),
              QList<qint64>{2});
}

// A quote, a backslash, a trailing blank and a difference of case must all survive binding.
TEST_F(FirebirdDialectTest, BoundTextKeepsQuotesBackslashesAndTrailingBlanks) {
    run(db(), QStringLiteral("CREATE TABLE Splash (ID INTEGER NOT NULL PRIMARY KEY, Nome VARCHAR(30))"));
    const QString names[] = {QStringLiteral("D'Ávila \\ Filho"), QStringLiteral("Ana"),
                             QStringLiteral("Ana "), QStringLiteral("ANA")};
    for (int i = 0; i < 4; ++i) {
        run(db(), QStringLiteral("INSERT INTO Splash (ID, Nome) VALUES (:ID, :Nome)"),
            {{QStringLiteral("ID"), i + 1}, {QStringLiteral("Nome"), names[i]}});
    }
    // Builds the dialect's condition comparing column Nome with parameter :Nome, which must tell
    // apart "Ana", "Ana " and "ANA". Each lookup below expects exactly one id.
    const QString exact = db().dialect().exactEquals(QStringLiteral("Nome"), QStringLiteral("Nome"));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(valueOf(db(), QStringLiteral("Splash"), QStringLiteral("Nome"), i + 1).toString(),
                  names[i]);
        EXPECT_EQ(integers(db(), QStringLiteral("SELECT ID FROM Splash WHERE ") + exact,
                           {{QStringLiteral("Nome"), names[i]}}),
                  QList<qint64>{i + 1});
    }
}

// Engine behaviour the steps must write around: a NULL in the set makes NOT IN
// select nothing; NOT EXISTS does not.
TEST_F(FirebirdDialectTest, NullInANotInSetSelectsNothingButNotExistsDoes) {
    run(db(), QStringLiteral("CREATE TABLE Itens (Chave INTEGER NOT NULL PRIMARY KEY)"));
    run(db(), QStringLiteral("CREATE TABLE Vistos (Chave INTEGER)"));
    for (int key : {3, 17, 41})
        run(db(), QStringLiteral("INSERT INTO Itens (Chave) VALUES (:K)"), {{QStringLiteral("K"), key}});
    run(db(), QStringLiteral("INSERT INTO Vistos (Chave) VALUES (:K)"), {{QStringLiteral("K"), 17}});
    // An empty QVariant binds NULL, the value that empties the NOT IN result below.
    run(db(), QStringLiteral("INSERT INTO Vistos (Chave) VALUES (:K)"), {{QStringLiteral("K"), QVariant()}});
    EXPECT_TRUE(integers(db(), QStringLiteral("SELECT Chave FROM Itens WHERE Chave NOT IN "
                                              "(SELECT Chave FROM Vistos) ORDER BY Chave"))
                    .isEmpty());
    EXPECT_EQ(
        integers(db(), QStringLiteral("SELECT Chave FROM Itens i WHERE NOT EXISTS (SELECT 1 FROM Vistos v "
                                      "WHERE v.Chave = i.Chave) ORDER BY Chave")),
        (QList<qint64>{3, 41}));
}

// Row 2's 'PV-13/A' cannot be cast to INTEGER, so the error comes while fetching, after row 1 has
// been read. It must reach the caller as a Statement error and leave the connection open.
TEST_F(FirebirdDialectTest, AnErrorRaisedAtFetchReachesTheCaller) {
    run(db(),
        QStringLiteral("CREATE TABLE Pedidos (ID INTEGER NOT NULL PRIMARY KEY, Documento VARCHAR(10))"));
    run(db(), QStringLiteral("INSERT INTO Pedidos (ID, Documento) VALUES (1, '1207')"));
    run(db(), QStringLiteral("INSERT INTO Pedidos (ID, Documento) VALUES (2, 'PV-13/A')"));
    run(db(), QStringLiteral("INSERT INTO Pedidos (ID, Documento) VALUES (3, '88')"));
    Query query(db(), QStringLiteral("SELECT CAST(Documento AS INTEGER) AS Numero FROM Pedidos ORDER BY ID"));
    query.exec();
    QList<qint64> read;
    try {
        while (query.next())
            read.append(query.integer(QStringLiteral("Numero")));
        // Reached only if the loop ends without the error it should raise.
        FAIL() << "the loop ended without an error after " << read.size() << " rows";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.kind(), store::ErrorKind::Statement) << e.what();
    }
    EXPECT_EQ(read, QList<qint64>{1207});
    EXPECT_TRUE(db().isOpen());
}

// Result columns are looked up by name in any case and by their alias. A VARCHAR keeps its
// trailing blank, and a NULL CHAR reads as null.
TEST_F(FirebirdDialectTest, ResultNamesIgnoreCaseAndCharPaddingIsTrimmed) {
    run(db(),
        QStringLiteral("CREATE TABLE Cad_Vendedor (Codigo CHAR(6) NOT NULL PRIMARY KEY, Nome VARCHAR(20), "
                       "Sigla CHAR(3))"));
    run(db(), QStringLiteral("INSERT INTO Cad_Vendedor (Codigo, Nome, Sigla) VALUES (:C, :N, :S)"),
        {{QStringLiteral("C"), QStringLiteral("V12")},
         {QStringLiteral("N"), QStringLiteral("Zé ")},
         {QStringLiteral("S"), QVariant()}});
    Query query(db(), QStringLiteral("SELECT Codigo, Nome AS NomeVendedor, Sigla FROM Cad_Vendedor"));
    query.exec();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.text(QStringLiteral("Codigo")), QStringLiteral("V12"));
    EXPECT_EQ(query.text(QStringLiteral("codigo")), QStringLiteral("V12"));
    EXPECT_EQ(query.text(QStringLiteral("NomeVendedor")), QStringLiteral("Zé "));  // VARCHAR keeps its blank
    EXPECT_TRUE(query.isNull(QStringLiteral("Sigla")));
    run(db(), QStringLiteral("UPDATE Cad_Vendedor SET Sigla = 'Z'"));  // a CHAR that may be NULL
    // Runs the same prepared query again after the update; the server pads 'Z' to CHAR(3), and
    // text() must trim it back to "Z".
    query.exec();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.text(QStringLiteral("Sigla")), QStringLiteral("Z"));
}

// Where the engine would fail a statement that others run: a text longer than
// the column it is compared with, a statement run again after its
// transaction ended, a VALUES list of several rows, a row limit.
TEST_F(FirebirdDialectTest, StatementsRunAsOnTheOtherEngines) {
    run(db(), QStringLiteral("CREATE TABLE Cad_Vendedor (Vendedor VARCHAR(3) NOT NULL PRIMARY KEY, "
                             "Comissao DOUBLE PRECISION, Sigla CHAR(4))"));
    run(db(),
        QStringLiteral("INSERT INTO Cad_Vendedor (Vendedor, Comissao, Sigla) VALUES ('012', 2.5, 'AB')"));
    run(db(),
        QStringLiteral("INSERT INTO Cad_Vendedor (Vendedor, Comissao, Sigla) VALUES ('013', 3.5, 'CD')"));
    const QString byCode = QStringLiteral("SELECT Comissao FROM Cad_Vendedor WHERE Vendedor = :V");
    struct LookupCase {
        QString code;
        QList<qint64> found;
    };
    const LookupCase lookups[] = {
        {QStringLiteral("00012"), {}},  // longer than the column: no row, no error
        {QStringLiteral("012"), {2}},
        {QString(300, u'9'), {}},      // a longer text takes a wider parameter
        {QStringLiteral("013"), {3}},  // and a short one again
    };
    // One prepared statement serves every lookup, so parameters of different lengths are bound to
    // it in turn.
    Query lookup(db(), byCode);
    for (const LookupCase& c : lookups) {
        SCOPED_TRACE(c.code.left(10).toStdString());
        lookup.bind(QStringLiteral("V"), c.code).exec();
        QList<qint64> found;
        while (lookup.next())
            found << static_cast<qint64>(lookup.number(QStringLiteral("Comissao")));
        EXPECT_EQ(found, c.found);
    }

    // One prepared statement across transactions, committed and rolled back.
    Query insert(db(), QStringLiteral("INSERT INTO Cad_Vendedor (Vendedor, Comissao) VALUES (:V, :C)"));
    // The ":V" parameter is bound through positions("V") rather than by name.
    store::PositionalStatement read(db(),
                                    QStringLiteral("SELECT Sigla FROM Cad_Vendedor WHERE Vendedor = :V"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        store::Transaction transaction(db());
        insert.bind(QStringLiteral("V"), QStringLiteral("N%1").arg(round))
            .bind(QStringLiteral("C"), round)
            .exec();
        read.bind(read.positions(QStringLiteral("V")), QStringLiteral("012"));
        read.exec();
        ASSERT_TRUE(read.next());
        EXPECT_EQ(read.value(0).toString(), QStringLiteral("AB"));  // CHAR padding trimmed here too
        // Round 1 is never committed, so its insert is undone when the transaction is destroyed.
        // Only N0 and N2 remain, with Comissao 0 and 2.
        if (round != 1)
            transaction.commit();
    }
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT CAST(Comissao AS INTEGER) FROM Cad_Vendedor "
                                            "WHERE Vendedor STARTING WITH 'N' ORDER BY 1")),
              (QList<qint64>{0, 2}));

    // With sending at flush, the three rows go to the server when flush is called.
    store::BatchInsert batch(db(), QStringLiteral("Cad_Vendedor"),
                             store::boundColumns({"Vendedor", "Comissao"}),
                             store::BatchInsert::Sending::AtFlush);
    for (int i = 0; i < 3; ++i)
        batch.add({QStringLiteral("B%1").arg(i), 10 + i});
    batch.flush();
    // B0 to B2 hold 10, 11 and 12. The dialect's row limit, appended after ORDER BY, keeps the
    // first two.
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT CAST(Comissao AS INTEGER) FROM Cad_Vendedor "
                                            "WHERE Vendedor STARTING WITH 'B' ORDER BY Vendedor ") +
                                 db().dialect().rowLimit(2)),
              (QList<qint64>{10, 11}));
}

// Keys go in as 29, 4, 13, but selectFirst must return 4, the lowest by Chave and not the first
// inserted.
TEST_F(FirebirdDialectTest, FirstRowLockedReadAndNoInstallationLock) {
    run(db(), QStringLiteral("CREATE TABLE Numeracao (Chave INTEGER NOT NULL PRIMARY KEY, Ultimo INTEGER)"));
    for (int key : {29, 4, 13}) {
        run(db(), QStringLiteral("INSERT INTO Numeracao (Chave, Ultimo) VALUES (:K, :U)"),
            {{QStringLiteral("K"), key}, {QStringLiteral("U"), key * 10}});
    }
    const store::Dialect& dialect = db().dialect();
    EXPECT_EQ(integers(db(), dialect.selectFirst(QStringLiteral("Numeracao"), QStringLiteral("Chave"))),
              QList<qint64>{4});
    {
        store::Transaction transaction(db());
        // The writer lock and the locking read run inside one transaction. After the commit, the
        // update to 131 is visible outside it.
        run(db(), dialect.writerLockStatement(QStringLiteral("Numeracao"), QStringLiteral("Chave")));
        EXPECT_EQ(integers(db(), QStringLiteral("SELECT Ultimo FROM Numeracao WHERE Chave = 13") +
                                     dialect.lockingReadClause()),
                  QList<qint64>{130});
        run(db(), QStringLiteral("UPDATE Numeracao SET Ultimo = Ultimo + 1 WHERE Chave = 13"));
        transaction.commit();
    }
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT Ultimo FROM Numeracao WHERE Chave = 13")),
              QList<qint64>{131});
    // This dialect has no installation lock, so asking for one throws.
    EXPECT_THROW(dialect.lockInstallation(db()), store::DbError);
}

// The server ends the attachment (as an administrator or a restart would): the
// next statement fails as a lost connection, which the next tick opens again.
TEST_F(FirebirdDialectTest, AnAttachmentTheServerEndedIsALostConnection) {
    // CURRENT_CONNECTION gives this connection's own attachment id, which the second connection
    // uses below.
    const QList<qint64> own = integers(db(), QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    ASSERT_EQ(own.size(), 1);
    {
        // A second connection; its scope ends before the test goes on, so only the original
        // connection is left.
        std::unique_ptr<store::Connection> administrator = db().twin();
        // Deleting a row from MON$ATTACHMENTS makes the server end that attachment.
        run(*administrator, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"),
            {{QStringLiteral("ID"), own.front()}});
    }
    try {
        integers(db(), QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        FAIL() << "a statement ran on an attachment the server ended";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.kind(), store::ErrorKind::Connection) << e.what();
    }
    // The connection is marked lost. After closeIfLost, the next statement runs and returns 7 on a
    // connection that works again.
    EXPECT_TRUE(db().isLost());
    db().closeIfLost();
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT 7 FROM RDB$DATABASE")), QList<qint64>{7});
}

// Counts Qt's named connections. Closing and opening again must not add a name, and destroying the
// Connection must remove its name, leaving one fewer than at the start.
TEST_F(FirebirdDialectTest, ClosedConnectionLeavesNoQtConnectionBehind) {
    const QStringList before = QSqlDatabase::connectionNames();
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT 5 FROM RDB$DATABASE")), QList<qint64>{5});
    db().close();
    EXPECT_FALSE(db().isOpen());
    db().open();
    db_.reset();
    const QStringList after = QSqlDatabase::connectionNames();
    EXPECT_EQ(after.size(), before.size() - 1) << after.join(u',').toStdString();
}

}  // namespace
}  // namespace zelvar::test

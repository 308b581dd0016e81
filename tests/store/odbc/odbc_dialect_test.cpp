// The ODBC dialect against MariaDB reached through its ODBC driver: the
// catalogue's widths, bound dates, texts written as literals (quotes,
// backslashes, accents, trailing blanks), NULLs in a NOT IN set, errors of a
// result, result names, the credentials' braces, a killed session and a clean
// close.
#include "store/odbc/odbc_dialect.h"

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
#include "store/value_list_query.h"
#include "support/engines.h"
#include "support/odbc_test_database.h"

namespace zelvar::test {
namespace {

using store::Query;

// The back office as start-up configures it for Tipo=MSSQL: the alias
// Retaguarda, USER NAME from the connection's parameters.
class OdbcDialectTest : public testing::Test {
protected:
    // Skips the whole test with the reason OdbcTestDatabase gives when no ODBC server is
    // reachable, before anything is created.
    void SetUp() override {
        if (const QString why = OdbcTestDatabase::unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        // Creates the test database only after the skip check, which is why database_ is an
        // optional.
        database_.emplace();
        ASSERT_TRUE(folder_.isValid());
        // The alias file must exist before connection() builds a Connection that reads it.
        writeAliases(database_->aliasLines());
        db_ = connection(QStringLiteral("root"));
        // Opens the root connection up front, so the tests can use db() directly.
        db_->open();
    }

    // db_ is released before database_, so the connection closes before the test database object
    // is destroyed.
    void TearDown() override {
        db_.reset();
        database_.reset();
    }

    // Truncates the file and writes one [Retaguarda] section with the given lines, in UTF-8.
    // Calling it again replaces the alias that later connections will read.
    void writeAliases(const QString& retaguarda) {
        QFile out(aliasFile());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write((QStringLiteral("[Retaguarda]\n") + retaguarda).toUtf8());
    }
    QString aliasFile() const { return folder_.filePath(QStringLiteral("aliases.ini")); }

    // Builds a Connection named Confeccao on the alias Retaguarda. USER NAME comes first among the
    // parameters, followed by any extra ones such as password=. The connection is returned
    // unopened.
    std::unique_ptr<store::Connection> connection(const QString& user, const QStringList& more = {}) {
        auto connection = std::make_unique<store::Connection>(QStringLiteral("Confeccao"), true);
        connection->setAliasFile(store::AliasFile(aliasFile()));
        connection->setAlias(QStringLiteral("Retaguarda"));
        connection->setParams(QStringList{QStringLiteral("USER NAME=") + user} + more);
        return connection;
    }

    store::Connection& db() { return *db_; }

    std::optional<OdbcTestDatabase> database_;
    QTemporaryDir folder_;
    std::unique_ptr<store::Connection> db_;
};

TEST_F(OdbcDialectTest, TheServerIsKnownAndTheAliasReachesIt) {
    // dynamic_cast on a reference throws std::bad_cast if the dialect is not OdbcDialect.
    const auto& dialect = dynamic_cast<const store::OdbcDialect&>(db().dialect());
    EXPECT_EQ(dialect.name(), QStringLiteral("ODBC"));
    EXPECT_EQ(dialect.server(), store::OdbcDialect::Server::MariaDb);
    Query current(db(), QStringLiteral("SELECT DATABASE() AS Banco, CURRENT_USER() AS Usuario"));
    current.exec();
    ASSERT_TRUE(current.next());
    EXPECT_EQ(current.text(QStringLiteral("Banco")), database_->name());
    // CURRENT_USER() gives user@host, so only the user part is checked.
    EXPECT_TRUE(current.text(QStringLiteral("Usuario")).startsWith(QStringLiteral("root@")));
}

TEST_F(OdbcDialectTest, CatalogueGivesWidthsInCharactersAndWritesKeepAccents) {
    run(db(), QStringLiteral("CREATE TABLE Cad_Clientes (Codigo CHAR(5) NOT NULL PRIMARY KEY, "
                             "Nome VARCHAR(40), Cidade VARCHAR(12), Saida VARCHAR(5), Obs TEXT, "
                             "Limite NUMERIC(15,2), Cadastro DATETIME)"));
    run(db(), QStringLiteral("CREATE TABLE Numeracao (ID INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                             "Chave VARCHAR(6))"));
    // The table is looked up in capitals; its columns are asked for in other cases below.
    const store::TableInfo& table = db().table(QStringLiteral("CAD_CLIENTES"));
    ASSERT_TRUE(table.exists());
    struct Expected {
        const char* column;
        bool text;
        int width;
        const char* type;
    };
    // Widths are counted in characters. TEXT and the types that are not text report width 0.
    // NUMERIC(15,2) is reported as DECIMAL(15,2).
    for (const Expected e :
         {Expected{"codigo", true, 5, "CHAR(5)"}, Expected{"Nome", true, 40, "VARCHAR(40)"},
          Expected{"CIDADE", true, 12, "VARCHAR(12)"}, Expected{"Saida", true, 5, "VARCHAR(5)"},
          Expected{"Obs", true, 0, "TEXT"}, Expected{"Limite", false, 0, "DECIMAL(15,2)"},
          Expected{"Cadastro", false, 0, "DATETIME"}}) {
        SCOPED_TRACE(e.column);
        const store::ColumnInfo* column = table.column(QString::fromLatin1(e.column));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->text, e.text);
        EXPECT_EQ(column->width, e.width);
        EXPECT_EQ(column->type, QString::fromLatin1(e.type));
        EXPECT_FALSE(column->autoIncrement);
    }
    // The primary key comes back spelt as it was created, Codigo, not as it was asked for.
    EXPECT_EQ(table.primaryKey(), QStringList{QStringLiteral("Codigo")});
    EXPECT_EQ(db().table(QStringLiteral("numeracao")).autoIncrementColumn(), QStringLiteral("ID"));

    // Five characters, six bytes, fill VARCHAR(5) exactly; twelve characters
    // of a longer name are kept, cut in characters.
    store::Table clientes(db(), QStringLiteral("Cad_Clientes"));
    // "Saída" is five characters but six UTF-8 bytes, so it fits VARCHAR(5) only if widths are
    // counted in characters. The city is longer than VARCHAR(12) and is cut to its first twelve
    // characters, "São João da ", trailing blank included.
    clientes.insert({{QStringLiteral("Codigo"), QStringLiteral("C0417")},
                     {QStringLiteral("Saida"), QStringLiteral("Saída")},
                     {QStringLiteral("Cidade"), QStringLiteral("São João da Boa Vista")}});
    Query read(db(), QStringLiteral("SELECT Saida, Cidade, CHAR_LENGTH(Saida) AS Tamanho FROM Cad_Clientes "
                                    "WHERE Codigo = :C AND Saida = :S"));
    // The accented value is bound in the WHERE clause too, so the comparison must match the stored
    // text.
    read.bind(QStringLiteral("C"), QStringLiteral("C0417"))
        .bind(QStringLiteral("S"), QStringLiteral("Saída"));
    read.exec();
    ASSERT_TRUE(read.next());
    EXPECT_EQ(read.text(QStringLiteral("Saida")), QStringLiteral("Saída"));
    // CHAR_LENGTH confirms five characters were stored, not a value cut by bytes.
    EXPECT_EQ(read.integer(QStringLiteral("Tamanho")), 5);
    EXPECT_EQ(read.text(QStringLiteral("Cidade")), QStringLiteral("São João da "));
}

TEST_F(OdbcDialectTest, DatesAreBoundAndStampsKeepWholeSeconds) {
    run(db(), QStringLiteral("CREATE TABLE Pedidos (ID INTEGER NOT NULL PRIMARY KEY, Emissao DATE, "
                             "Sincronizacao DATETIME)"));
    struct DateCase {
        int id;
        QDate date;
        QDateTime stamp;
    };
    // Both stamps carry milliseconds (347 and 910). The dialect keeps whole seconds only, so each
    // is read back as dates::toSecond of the value written.
    const DateCase cases[] = {
        {1, QDate(2026, 12, 7), QDateTime(QDate(2026, 12, 7), QTime(4, 35, 12, 347))},
        {2, QDate(2026, 12, 25), QDateTime(QDate(2026, 12, 25), QTime(23, 59, 58, 910))},
    };
    for (const DateCase& c : cases) {
        run(db(), QStringLiteral("INSERT INTO Pedidos (ID, Emissao, Sincronizacao) VALUES (:ID, :E, :S)"),
            {{QStringLiteral("ID"), c.id}, {QStringLiteral("E"), c.date}, {QStringLiteral("S"), c.stamp}});
    }
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.id);
        Query read(db(),
                   QStringLiteral("SELECT ID, DAY(Emissao) AS Dia, MONTH(Emissao) AS Mes, Emissao, "
                                  "Sincronizacao FROM Pedidos WHERE Sincronizacao = :S AND Emissao = :E"));
        // The same stamp, milliseconds included, is used to find its row.
        read.bind(QStringLiteral("S"), c.stamp).bind(QStringLiteral("E"), c.date).exec();
        ASSERT_TRUE(read.next());
        EXPECT_EQ(read.integer(QStringLiteral("ID")), c.id);
        EXPECT_EQ(read.integer(QStringLiteral("Dia")), c.date.day());
        // Both cases fall in month 12.
        EXPECT_EQ(read.integer(QStringLiteral("Mes")), 12);
        EXPECT_EQ(read.value(QStringLiteral("Emissao")).toDate(), c.date);
        EXPECT_FALSE(db().dialect().keepsMilliseconds());
        EXPECT_EQ(read.dateTime(QStringLiteral("Sincronizacao")), store::dates::toSecond(c.stamp));
        EXPECT_FALSE(read.next());
    }
    // Midnight of the day after case 1's date selects only the later stamp, case 2.
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT ID FROM Pedidos WHERE Sincronizacao > :S ORDER BY ID"),
                       {{QStringLiteral("S"), QDateTime(QDate(2026, 12, 8), QTime(0, 0))}}),
              QList<qint64>{2});
}

// Texts that a literal could get wrong: quotes, backslashes (one at the end,
// before the next marker), markers' own characters, accents, trailing blanks
// and letter case. Each is written, read back and found by equality, through
// every way the layer sends values: a query, a batch of rows, a list of keys.
TEST_F(OdbcDialectTest, TextKeepsQuotesBackslashesAndTrailingBlanks) {
    // Obs is VARCHAR(10). The batch rows below leave it NULL.
    run(db(), QStringLiteral("CREATE TABLE Splash (ID INTEGER NOT NULL PRIMARY KEY, Nome VARCHAR(30), "
                             "Obs VARCHAR(10))"));
    // The first four go through a query, the others through a batch, whose
    // markers are named :p0, :p1, ...
    const QList<QString> names = {QStringLiteral("D'Ávila \\ Filho"),
                                  QStringLiteral("'; DROP TABLE Splash; --"),
                                  QStringLiteral("Ana"),
                                  QStringLiteral("C:\\Dados\\n"),
                                  QStringLiteral("Filho \\"),
                                  QStringLiteral("Quem? :p1 :Nome '"),
                                  QStringLiteral("Ana "),
                                  QStringLiteral("ANA")};
    // Names 0 to 3 go through a named-marker INSERT, each with Obs 'q'.
    for (int i = 0; i < 4; ++i) {
        run(db(), QStringLiteral("INSERT INTO Splash (ID, Nome, Obs) VALUES (:ID, :Nome, :Obs)"),
            {{QStringLiteral("ID"), i + 1},
             {QStringLiteral("Nome"), names[i]},
             {QStringLiteral("Obs"), QStringLiteral("q")}});
    }
    {
        store::Transaction transaction(db());
        // With Sending::AtFlush the rows are sent at flush(), inside the transaction that commits
        // them.
        store::BatchInsert batch(db(), QStringLiteral("Splash"), store::boundColumns({"ID", "Nome", "Obs"}),
                                 store::BatchInsert::Sending::AtFlush);
        for (int i = 4; i < names.size(); ++i)
            batch.add({i + 1, names[i], QVariant()});
        batch.flush();
        transaction.commit();
    }
    // The equality expression comes from the dialect and is bound to :Nome. "Ana", "Ana " and
    // "ANA" must each find only their own row, so trailing blanks and letter case both count.
    const QString exact = db().dialect().exactEquals(QStringLiteral("Nome"), QStringLiteral("Nome"));
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(valueOf(db(), QStringLiteral("Splash"), QStringLiteral("Nome"), i + 1).toString(),
                  names[i]);
        EXPECT_EQ(integers(db(), QStringLiteral("SELECT ID FROM Splash WHERE ") + exact,
                           {{QStringLiteral("Nome"), names[i]}}),
                  QList<qint64>{i + 1});
    }
    QList<qint64> found;
    // A value-list query over two stored names and one absent name, with " ORDER BY ID" appended.
    // The absent name adds no row.
    store::forEachRowIn(
        db(), QStringLiteral("SELECT ID FROM Splash WHERE Nome"),
        {names[0], names[1], QStringLiteral("Ninguém")},
        [&](const store::Record& row) { found << row.integer(QStringLiteral("ID")); },
        QStringLiteral(" ORDER BY ID"));
    EXPECT_EQ(found, (QList<qint64>{1, 2}));

    // A NUL cannot stand in a literal: the text is refused, nothing is written.
    try {
        // The bound text holds a NUL between "Ana" and "X".
        run(db(), QStringLiteral("INSERT INTO Splash (ID, Nome) VALUES (:ID, :Nome)"),
            {{QStringLiteral("ID"), 99},
             {QStringLiteral("Nome"), QString(QStringLiteral("Ana") + QChar(0) + u'X')}});
        ADD_FAILURE() << "a text with a NUL was written";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.kind(), store::ErrorKind::Data) << e.what();
    }
    // Still eight rows: the refused NUL insert wrote nothing.
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT COUNT(*) FROM Splash")), QList<qint64>{names.size()});
}

// As on SQL Server and the other engines: an update that leaves a row as it
// was still counts it, so that "update, else insert" never inserts a
// duplicate.
TEST_F(OdbcDialectTest, AnUpdateCountsTheRowsItMatched) {
    // One row. The three updates below check what the driver reports as the row count.
    run(db(), QStringLiteral(
                  "CREATE TABLE Estoque (Produto VARCHAR(14) NOT NULL PRIMARY KEY, Quantidade INTEGER)"));
    run(db(), QStringLiteral("INSERT INTO Estoque (Produto, Quantidade) VALUES (:P, 17)"),
        {{QStringLiteral("P"), QStringLiteral("7891000315507")}});
    // Quantidade is already 17, yet the matched row still counts 1.
    EXPECT_EQ(
        Query::execute(db(), QStringLiteral("UPDATE Estoque SET Quantidade = :Q WHERE Produto = :P"),
                       {{QStringLiteral("Q"), 17}, {QStringLiteral("P"), QStringLiteral("7891000315507")}}),
        1);
    EXPECT_EQ(
        Query::execute(db(), QStringLiteral("UPDATE Estoque SET Quantidade = :Q WHERE Produto = :P"),
                       {{QStringLiteral("Q"), 23}, {QStringLiteral("P"), QStringLiteral("7891000315507")}}),
        1);
    // The product code is one digit short, so no row matches and the count is 0.
    EXPECT_EQ(
        Query::execute(db(), QStringLiteral("UPDATE Estoque SET Quantidade = :Q WHERE Produto = :P"),
                       {{QStringLiteral("Q"), 23}, {QStringLiteral("P"), QStringLiteral("789100031550")}}),
        0);
}

// What a step that fails mid-way leaves behind: nothing of its transaction.
TEST_F(OdbcDialectTest, ATransactionNotCommittedLeavesNothingAndACommittedOneEverything) {
    run(db(), QStringLiteral(
                  "CREATE TABLE Faturamento (Nota VARCHAR(6) NOT NULL PRIMARY KEY, Valor NUMERIC(15,2))"));
    {
        // The transaction is destroyed without commit(), so its insert must not remain; the count
        // below is 0.
        store::Transaction transaction(db());
        run(db(), QStringLiteral("INSERT INTO Faturamento (Nota, Valor) VALUES (:N, :V)"),
            {{QStringLiteral("N"), QStringLiteral("000417")}, {QStringLiteral("V"), 129.37}});
    }
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT COUNT(*) FROM Faturamento")), QList<qint64>{0});
    {
        // Committed before leaving scope, so only note 000418 is left.
        store::Transaction transaction(db());
        run(db(), QStringLiteral("INSERT INTO Faturamento (Nota, Valor) VALUES (:N, :V)"),
            {{QStringLiteral("N"), QStringLiteral("000418")}, {QStringLiteral("V"), 88.05}});
        transaction.commit();
    }
    Query read(db(), QStringLiteral("SELECT Nota, Valor FROM Faturamento"));
    read.exec();
    ASSERT_TRUE(read.next());
    EXPECT_EQ(read.text(QStringLiteral("Nota")), QStringLiteral("000418"));
    EXPECT_DOUBLE_EQ(read.number(QStringLiteral("Valor")), 88.05);
    EXPECT_FALSE(read.next());
}

// Engine behaviour the steps must write around: a NULL in the set makes NOT IN
// select nothing; NOT EXISTS does not.
TEST_F(OdbcDialectTest, NullInANotInSetSelectsNothingButNotExistsDoes) {
    run(db(), QStringLiteral("CREATE TABLE Itens (Chave VARCHAR(6) NOT NULL PRIMARY KEY)"));
    // Vistos allows NULLs; Itens does not.
    run(db(), QStringLiteral("CREATE TABLE Vistos (Chave VARCHAR(6))"));
    for (const char* key : {"C03", "C17", "C41"})
        run(db(), QStringLiteral("INSERT INTO Itens (Chave) VALUES (:K)"),
            {{QStringLiteral("K"), QString::fromLatin1(key)}});
    run(db(), QStringLiteral("INSERT INTO Vistos (Chave) VALUES (:K)"),
        {{QStringLiteral("K"), QStringLiteral("C17")}});
    // A QVariant() and a null QString() are both bound. Each must store NULL, giving two NULL
    // rows.
    run(db(), QStringLiteral("INSERT INTO Vistos (Chave) VALUES (:K)"), {{QStringLiteral("K"), QVariant()}});
    run(db(), QStringLiteral("INSERT INTO Vistos (Chave) VALUES (:K)"), {{QStringLiteral("K"), QString()}});
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT COUNT(*) FROM Vistos WHERE Chave IS NULL")),
              QList<qint64>{2})
        << "a null text is bound as NULL, not written as ''";
    // The NULLs in Vistos make "Chave NOT IN (...)" unknown for C03 and C41, so no row is
    // returned.
    Query notIn(db(), QStringLiteral("SELECT Chave FROM Itens WHERE Chave NOT IN (SELECT Chave FROM Vistos) "
                                     "ORDER BY Chave"));
    notIn.exec();
    EXPECT_FALSE(notIn.next());
    // NOT EXISTS ignores the NULL rows and returns the two keys not seen: C03 and C41.
    Query notExists(db(), QStringLiteral("SELECT Chave FROM Itens i WHERE NOT EXISTS (SELECT 1 FROM Vistos v "
                                         "WHERE v.Chave = i.Chave) ORDER BY Chave"));
    notExists.exec();
    QStringList keys;
    while (notExists.next())
        keys << notExists.text(QStringLiteral("Chave"));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("C03"), QStringLiteral("C41")}));
}

// The server finds the fault on the second row: the caller gets the error,
// never a result cut short that looks whole.
TEST_F(OdbcDialectTest, AnErrorRaisedInTheResultReachesTheCaller) {
    run(db(), QStringLiteral("CREATE TABLE Pedidos (ID INTEGER NOT NULL PRIMARY KEY)"));
    run(db(), QStringLiteral("CREATE TABLE Parcelas (Pedido INTEGER, Valor INTEGER)"));
    run(db(), QStringLiteral("INSERT INTO Pedidos (ID) VALUES (1), (2), (3)"));
    // Order 2 has two installments, so the scalar subquery fails on the second order row.
    run(db(),
        QStringLiteral("INSERT INTO Parcelas (Pedido, Valor) VALUES (1, 1207), (2, 13), (2, 14), (3, 88)"));
    // The error may surface at exec() or while fetching. The catch covers both.
    Query query(db(), QStringLiteral("SELECT ID, (SELECT Valor FROM Parcelas WHERE Pedido = p.ID) AS Valor "
                                     "FROM Pedidos p ORDER BY ID"));
    QList<qint64> read;
    try {
        query.exec();
        while (query.next())
            read.append(query.integer(QStringLiteral("Valor")));
        FAIL() << "the result ended without an error after " << read.size() << " rows";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.kind(), store::ErrorKind::Statement) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("1 row"))) << e.what();
    }
    // Depending on when the error surfaces, either no value or only order 1's 1207 was read.
    EXPECT_TRUE(read.isEmpty() || read == QList<qint64>{1207});
    // A statement error must leave the connection open.
    EXPECT_TRUE(db().isOpen());
}

TEST_F(OdbcDialectTest, ResultNamesIgnoreCase) {
    run(db(),
        QStringLiteral("CREATE TABLE Cad_Vendedor (Codigo CHAR(6) NOT NULL PRIMARY KEY, Nome VARCHAR(20), "
                       "Sigla CHAR(3))"));
    // Nome keeps a trailing blank and Sigla is stored as NULL.
    run(db(), QStringLiteral("INSERT INTO Cad_Vendedor (Codigo, Nome, Sigla) VALUES (:C, :N, :S)"),
        {{QStringLiteral("C"), QStringLiteral("V12")},
         {QStringLiteral("N"), QStringLiteral("Zé ")},
         {QStringLiteral("S"), QVariant()}});
    Query query(db(), QStringLiteral("SELECT Codigo, Nome AS NomeVendedor, Sigla FROM Cad_Vendedor"));
    query.exec();
    ASSERT_TRUE(query.next());
    // Codigo is CHAR(6), yet "V12" comes back without padding, and is found under either case.
    EXPECT_EQ(query.text(QStringLiteral("CODIGO")), QStringLiteral("V12"));
    EXPECT_EQ(query.text(QStringLiteral("codigo")), QStringLiteral("V12"));
    EXPECT_EQ(query.text(QStringLiteral("nomevendedor")), QStringLiteral("Zé "));  // VARCHAR keeps its blank
    EXPECT_TRUE(query.isNull(QStringLiteral("SIGLA")));
    // The columns a server pads (CHAR) are told by their type, for the rows
    // read by position too; a VARCHAR keeps its blanks there as well.
    store::PositionalStatement read(db(), QStringLiteral("SELECT Codigo, Nome FROM Cad_Vendedor"));
    read.exec();
    ASSERT_TRUE(read.next());
    // The flags follow the query's three columns: Codigo is CHAR, NomeVendedor is VARCHAR, and
    // Sigla is CHAR.
    EXPECT_EQ(db().dialect().paddedColumns(query.record().qtRecord()), (QList<bool>{true, false, true}));
    // By position too, CHAR padding is removed while the VARCHAR blank in column 1 stays.
    EXPECT_EQ(read.value(0).toString(), QStringLiteral("V12"));
    EXPECT_EQ(read.value(1).toString(), QStringLiteral("Zé "));
}

TEST_F(OdbcDialectTest, FirstRowLockedReadAndNoInstallationLock) {
    run(db(), QStringLiteral("CREATE TABLE Numeracao (Chave INTEGER NOT NULL PRIMARY KEY, Ultimo INTEGER)"));
    // Keys are inserted out of order (29, 4, 13), so selectFirst must order by key and give 4.
    for (int key : {29, 4, 13}) {
        run(db(), QStringLiteral("INSERT INTO Numeracao (Chave, Ultimo) VALUES (:K, :U)"),
            {{QStringLiteral("K"), key}, {QStringLiteral("U"), key * 10}});
    }
    const store::Dialect& dialect = db().dialect();
    EXPECT_EQ(integers(db(), dialect.selectFirst(QStringLiteral("Numeracao"), QStringLiteral("Chave"))),
              QList<qint64>{4});
    {
        store::Transaction transaction(db());
        const QString writerLock =
            dialect.writerLockStatement(QStringLiteral("Numeracao"), QStringLiteral("Chave"));
        // The dialect may have no writer lock statement; an empty one is skipped.
        if (!writerLock.isEmpty())
            run(db(), writerLock);
        // A locking read of key 13 inside the transaction sees 130, then the update makes it 131.
        EXPECT_EQ(integers(db(), QStringLiteral("SELECT Ultimo FROM Numeracao WHERE Chave = 13") +
                                     dialect.lockingReadClause()),
                  QList<qint64>{130});
        run(db(), QStringLiteral("UPDATE Numeracao SET Ultimo = Ultimo + 1 WHERE Chave = 13"));
        transaction.commit();
    }
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT Ultimo FROM Numeracao WHERE Chave = 13")),
              QList<qint64>{131});
    // The ODBC dialect takes no installation lock and throws DbError instead.
    EXPECT_THROW(dialect.lockInstallation(db()), store::DbError);
}

// A password with the connection string's own characters reaches the server
// whole; a wrong one is refused.
TEST_F(OdbcDialectTest, CredentialsWithSemicolonsAndBracesReachTheServerWhole) {
    // The password holds ';', '}', '=' and '{'. It must match the literal in CREATE USER below.
    const QString password = QStringLiteral("p;w}d={x}");
    run(db(), QStringLiteral("CREATE USER 'zelvar_odbc'@'%' IDENTIFIED BY 'p;w}d={x}'"));
    run(db(), QStringLiteral("GRANT SELECT ON zelvar_odbc.* TO 'zelvar_odbc'@'%'"));
    struct CredentialCase {
        const char* name;
        QString password;
        bool opens;
    };
    // A cut password and one followed by an extra key must both fail as plain wrong passwords,
    // which shows the value reached the server braced and whole.
    const CredentialCase cases[] = {{"the right password", password, true},
                                    {"a password cut at its semicolon", QStringLiteral("p"), false},
                                    {"the password and a key after it", QStringLiteral("p;UID=root"), false}};
    for (const CredentialCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<store::Connection> other =
            connection(QStringLiteral("zelvar_odbc"), {QStringLiteral("password=") + c.password});
        if (c.opens) {
            EXPECT_EQ(integers(*other, QStringLiteral("SELECT 1207")), QList<qint64>{1207});
        } else {
            try {
                other->open();
                ADD_FAILURE() << "opened";
            } catch (const store::DbError& e) {
                EXPECT_EQ(e.kind(), store::ErrorKind::Connection);
                EXPECT_TRUE(e.message().contains(QStringLiteral("Access denied"))) << e.what();
            }
        }
    }
    // Removes the server-wide user this test created.
    run(db(), QStringLiteral("DROP USER 'zelvar_odbc'@'%'"));
}

// The server ends the session (as an administrator or a restart would): the
// next statement fails as a lost connection, which the next tick opens again.
TEST_F(OdbcDialectTest, ASessionTheServerEndedIsALostConnection) {
    // The server's id for db()'s own session, which the twin kills.
    const QList<qint64> own = integers(db(), QStringLiteral("SELECT CONNECTION_ID()"));
    ASSERT_EQ(own.size(), 1);
    {
        std::unique_ptr<store::Connection> administrator = db().twin();
        // The administrator is destroyed at the end of the block, before db() is used again.
        run(*administrator, QStringLiteral("KILL :ID"), {{QStringLiteral("ID"), own.front()}});
    }
    try {
        integers(db(), QStringLiteral("SELECT 1"));
        FAIL() << "a statement ran on a session the server ended";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.kind(), store::ErrorKind::Connection) << e.what();
    }
    // The failed statement marks the connection lost. closeIfLost then closes it, and the next
    // statement opens it again.
    EXPECT_TRUE(db().isLost());
    db().closeIfLost();
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT 7")), QList<qint64>{7});
}

// Unlike the test above, no statement fails first: closeIfLost alone must notice the killed idle
// session.
TEST_F(OdbcDialectTest, AnIdleSessionTheServerEndedIsFoundBeforeTheNextStep) {
    const QList<qint64> own = integers(db(), QStringLiteral("SELECT CONNECTION_ID()"));
    ASSERT_EQ(own.size(), 1);
    {
        std::unique_ptr<store::Connection> administrator = db().twin();
        run(*administrator, QStringLiteral("KILL :ID"), {{QStringLiteral("ID"), own.front()}});
    }
    db().closeIfLost();
    EXPECT_FALSE(db().isLost());
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT 8")), QList<qint64>{8});
}

TEST_F(OdbcDialectTest, ClosedConnectionLeavesNoQtConnectionBehind) {
    // The list includes db()'s own Qt connection, which is open since SetUp.
    const QStringList before = QSqlDatabase::connectionNames();
    EXPECT_EQ(integers(db(), QStringLiteral("SELECT 5")), QList<qint64>{5});
    // Closing and reopening must reuse the connection, not add a second Qt name.
    db().close();
    EXPECT_FALSE(db().isOpen());
    db().open();
    db_.reset();
    const QStringList after = QSqlDatabase::connectionNames();
    // Destroying db_ must remove its Qt connection, leaving one name fewer.
    EXPECT_EQ(after.size(), before.size() - 1) << after.join(u',').toStdString();
}

// As on the point of sale's server: table names spelt in several ways must
// reach one table.
TEST_F(OdbcDialectTest, AServerThatTellsTableNamesByLetterCaseIsRefused) {
    const int port = caseSensitiveMysqlTestPort();
    // Port 0 means no case-sensitive server is configured, so the test is skipped.
    if (port == 0)
        GTEST_SKIP() << "ZELVAR_TEST_MYSQL_CASE_SENSITIVE_PORT is not set";
    OdbcTestDatabase caseSensitive(port);
    // Replaces the alias so that the new connection reaches the case-sensitive server.
    writeAliases(caseSensitive.aliasLines());
    std::unique_ptr<store::Connection> other = connection(QStringLiteral("root"));
    try {
        other->open();
        FAIL() << "opened";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.kind(), store::ErrorKind::Connection);
        EXPECT_TRUE(e.message().contains(QStringLiteral("lower_case_table_names=1"))) << e.what();
    }
    // A refused server leaves the connection closed.
    EXPECT_FALSE(other->isOpen());
}

TEST_F(OdbcDialectTest, AnAliasThatCannotServeTheBackOfficeSaysWhy) {
    const struct {
        const char* name;
        QString lines;
        QString saying;
    } cases[] = {
        {"MariaDB's driver counting changed rows only",
         QString(database_->aliasLines()).remove(QStringLiteral("ODBC OPTIONS=OPTION=2\n")),
         QStringLiteral("acrescente OPTION=2 a ODBC OPTIONS")},
        {"neither a data source nor a driver", QStringLiteral("DRIVER=ODBC\nDATABASE=x\n"),
         QStringLiteral("DRIVER=ODBC pede ODBC DSN=")},
        {"a driver library that is not there",
         QStringLiteral("DRIVER=ODBC\nODBC DRIVER=/nao/existe/libtdsodbc.so\nDATABASE=x\n"),
         QStringLiteral("/nao/existe/libtdsodbc.so")},
        {"a data source that is not configured",
         QStringLiteral("DRIVER=ODBC\nODBC DSN=RetaguardaInexistente\n"),
         QStringLiteral("Data source name not found")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the alias file before a fresh connection reads it.
        writeAliases(c.lines);
        std::unique_ptr<store::Connection> other = connection(QStringLiteral("root"));
        try {
            other->open();
            ADD_FAILURE() << "opened";
        } catch (const store::DbError& e) {
            EXPECT_EQ(e.kind(), store::ErrorKind::Connection);
            // Every refusal names the connection and its alias first, then gives the case's own
            // reason.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Falha ao abrir Confeccao (alias Retaguarda)")))
                << e.what();
            EXPECT_TRUE(e.message().contains(c.saying)) << e.what();
        }
    }
}

}  // namespace
}  // namespace zelvar::test

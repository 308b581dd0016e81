// Tables of a SQLite database copied as Paradox tables and read back through
// SQL over the Paradox module: back office tables with accented texts, NULL
// stamps, zeros and a stamp with milliseconds.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "file_bytes.h"
#include "store/connection.h"
#include "store/paradox/create/sqlite_copy.h"
#include "store/paradox/sqlite_module.h"
#include "store/paradox/table.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

using store::paradox::create::copyTables;
using store::paradox::create::WriteError;

// Fixture that fills a scratch SQLite database built with the installation schema, copies its
// tables as Paradox files into a temporary folder, and reads them back through SQL on the same
// connection.
class CopyTables : public testing::Test {
protected:
    // scratch_ is declared before use_, so it is built first; use_ takes scratch_.confeccao() and
    // would see an unbuilt object if the member order changed.
    CopyTables()
        : scratch_(Engine::Sqlite, ScratchDatabases::Schema::Installation), use_(scratch_.confeccao()) {}

    QSqlDatabase source() { return scratch_.confeccao().database(); }
    // Maps a table name to its Paradox file in the temporary folder with an upper-case suffix,
    // e.g. "Estoque" to "<folder>/Estoque.DB".
    QString file(const QString& table) const {
        return QDir(folder_.path()).filePath(table + QStringLiteral(".DB"));
    }

    // Builds a parameterised INSERT with one "?" per column, e.g. {{"UF", "SP"}} on Cad_ICMS gives
    // "INSERT INTO Cad_ICMS (UF) VALUES (?)".
    void insert(const QString& table, const QVariantMap& values) {
        QStringList marks(values.size(), QStringLiteral("?"));
        QSqlQuery query(source());
        ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table, values.keys().join(u','), marks.join(u','))));
        // A QVariantMap iterates in key order, the same order keys() joined the column names in,
        // so each bound value meets its own column.
        for (const QVariant& value : values)
            query.addBindValue(value);
        // ASSERT in a void helper only returns from the helper; the calling test goes on after
        // recording the failure.
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }

    // Every row of a query as text that tells NULL, numbers and texts apart.
    QList<QStringList> rows(const QString& sql) {
        QSqlQuery query(source());
        EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
        QList<QStringList> result;
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << shownCell(query.value(i));
            result << row;
        }
        return result;
    }

    // Strings get a "text " prefix and anything else non-NULL is read as a double with 17
    // significant digits, so 18 shows as "number 18" and 89.9 with the full digits its double
    // holds.
    static QString shownCell(const QVariant& value) {
        if (value.isNull())
            return QStringLiteral("NULL");
        if (value.typeId() == QMetaType::QString)
            return QStringLiteral("text ") + value.toString();
        return QStringLiteral("number ") + QString::number(value.toDouble(), 'g', 17);
    }

    ScratchDatabases scratch_;
    store::ConnectionUse use_;
    // QTemporaryDir removes the folder and every file copied into it when the fixture is
    // destroyed.
    QTemporaryDir folder_;
};

// Sincronizacao is left out here and compared on its own below, where a failure points at the
// stamps alone.
const QString kProductColumns = QStringLiteral(
    "Produto, Descricao, Referencia, CodigoBarras, Unidade, Promocao, Preco_Tabela, Grosso, Custo, IPI, "
    "AliquotaICMS, "
    "ST, Inativo");
// Data is left out for the same reason and compared separately.
const QString kStockColumns = QStringLiteral(
    "Chave1, Produto, Descricao, Quantidade, Preco, Cliente, ER, Tipo, Historico, Cancelado, DescontoItem, "
    "Vendedor");

TEST_F(CopyTables, BackOfficeRowsReadBackThroughSqlAsTheyWere) {
    // The first product sets every compared column; the next two set only some, so the copy must
    // carry the unset ones as the SQLite side returns them.
    insert("Cad_Produtos", {{"Produto", "000123"},
                            {"Descricao", QStringLiteral("Camisa Ação manga longa")},
                            {"Referencia", "REF-9"},
                            {"CodigoBarras", "7891234567895"},
                            {"Unidade", "UN"},
                            {"Promocao", "N"},
                            {"Preco_Tabela", 89.9},
                            {"Grosso", 80.5},
                            {"Custo", 41.37},
                            {"IPI", 0.0},
                            {"AliquotaICMS", 18},
                            {"ST", "0102"},
                            {"Inativo", "N"},
                            {"Sincronizacao", "2024-03-05 10:20:30.123"}});
    insert("Cad_Produtos", {{"Produto", "000007"},
                            {"Descricao", QStringLiteral("Calça jeans Saída de praia")},
                            {"Preco_Tabela", 0.0},
                            {"Custo", -3.25},
                            {"AliquotaICMS", 0}});
    insert("Cad_Produtos", {{"Produto", "A-15"},
                            {"Descricao", QStringLiteral("Blusa Usuários ÁÉÍÓÚ àèìòù ñ")},
                            {"AliquotaICMS", -7},
                            {"Sincronizacao", "1999-12-31 23:59:59.999"}});
    // An empty stamp means the Data column is left out of that row's insert, so its value comes
    // back as NULL.
    const QStringList stamps = {"2024-01-31 08:00:00.007", "", "2023-12-01 17:45:10.500"};
    for (int i = 0; i < 3; ++i) {
        // Chave1 is padded to six digits and falls as i grows: "000900", "000893", "000886".
        QVariantMap row{{"Chave1", QStringLiteral("%1").arg(900 - i * 7, 6, 10, QChar(u'0'))},
                        {"Produto", i == 1 ? "A-15" : "000123"},
                        {"Descricao", QStringLiteral("Movimentação nº %1 — Ação").arg(i).replace(u'—', u'-')},
                        {"Quantidade", i == 2 ? -2.5 : 12.0},
                        {"Preco", 19.99 * (i + 1)},
                        {"Cliente", i == 0 ? QVariant() : QVariant("00042")},
                        {"ER", i == 2 ? "E" : "S"},
                        {"Historico", QStringLiteral("Saída para cliente; observação longa ").repeated(3)},
                        {"DescontoItem", i * 0.1},
                        {"Vendedor", "007"}};
        if (!stamps[i].isEmpty())
            row.insert("Data", stamps[i]);
        insert("Estoque", row);
    }

    // Writes Cad_Produtos.DB and Estoque.DB for just the two named tables.
    copyTables(source(), folder_.path(), {"Cad_Produtos", "Estoque"});

    // Registers each written file as a table on the same connection, so the px_ tables and main's
    // tables are queried side by side.
    store::paradox::createParadoxTable(scratch_.confeccao(), "px_Cad_Produtos", file("Cad_Produtos"));
    store::paradox::createParadoxTable(scratch_.confeccao(), "px_Estoque", file("Estoque"));
    // A keyed table comes in key order: the product codes byte by byte.
    EXPECT_EQ(rows(QStringLiteral("SELECT %1 FROM px_Cad_Produtos").arg(kProductColumns)),
              rows(QStringLiteral("SELECT %1 FROM main.Cad_Produtos ORDER BY Produto").arg(kProductColumns)));
    EXPECT_EQ(rows(QStringLiteral("SELECT %1 FROM px_Estoque").arg(kStockColumns)),
              rows(QStringLiteral("SELECT %1 FROM main.Estoque ORDER BY rowid").arg(kStockColumns)));
    // Stamps come as a SQLite back office keeps them: milliseconds when there are some.
    EXPECT_EQ(rows("SELECT Sincronizacao FROM px_Cad_Produtos"),
              rows("SELECT Sincronizacao FROM main.Cad_Produtos ORDER BY Produto"));
    EXPECT_EQ(rows("SELECT Data FROM px_Estoque"), rows("SELECT Data FROM main.Estoque ORDER BY rowid"));

    // Index of the Data field, found by name since the file's field order is the copy's.
    store::paradox::Table stock(file("Estoque"));
    const int data = static_cast<int>(std::find_if(stock.fields().cbegin(), stock.fields().cend(),
                                                   [](const auto& f) { return f.name == "Data"; }) -
                                      stock.fields().cbegin());
    const QList<store::paradox::Record> records = stock.readAll();
    ASSERT_EQ(records.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shown(store::paradox::FieldType::Timestamp, records[i][data]),
                  stamps[i].isEmpty() ? QStringLiteral("NULL") : QStringLiteral("stamp ") + stamps[i]);
    // Estoque is written unkeyed, which is why its rows compare in rowid order, while Cad_Produtos
    // gets a key and a .PX.
    EXPECT_FALSE(stock.header().keyed);
    EXPECT_TRUE(store::paradox::Table(file("Cad_Produtos")).header().keyed);
    EXPECT_TRUE(QFile::exists(QDir(folder_.path()).filePath("Cad_Produtos.PX")));
}

// A primary key of two columns, not the leading ones, keys the table on them
// (moved to the front); every other declared type reads back through SQL in
// the module's forms (dates with a midnight time, times to the second).
TEST_F(CopyTables, ACompositeKeyAndEveryDeclaredType) {
    // The primary key names Cor before Produto although both come later in the column list.
    ASSERT_TRUE(QSqlQuery(source()).exec(
        "CREATE TABLE Grade (Produto VARCHAR(15), Tamanho CHAR(3), Cor INTEGER, Qtd NUMERIC(10,3), Dia DATE, "
        "Hora TIME, Foto BLOB, Obs TEXT, Longo VARCHAR(300), PRIMARY KEY (Cor, Produto))"));
    const QString longText = QStringLiteral("Observação comprida; ").repeated(20);
    // Produto runs P97, P84 and so on down to P-46; Cor cycles -1, 1, 0; Foto is 0 bytes in row 0,
    // NULL in row 3 and i*700 bytes otherwise; Dia starts on a leap day.
    for (int i = 0; i < 12; ++i)
        insert("Grade", {{"Produto", QStringLiteral("P%1").arg(97 - i * 13)},
                         {"Tamanho", i % 2 ? "GG" : "P"},
                         {"Cor", (i * 5) % 3 - 1},
                         {"Qtd", i * 0.125 - 0.5},
                         {"Dia", QDate(2024, 2, 29).addDays(i)},
                         {"Hora", QStringLiteral("%1:05:09.250").arg(i + 8, 2, 10, QChar(u'0'))},
                         {"Foto", i == 3 ? QVariant() : QVariant(QByteArray(i * 700, char(i + 1)))},
                         {"Obs", i == 5 ? QVariant() : QVariant(QStringLiteral("Nota %1: ação").arg(i))},
                         {"Longo", longText.left(100 + i * 10)}});

    copyTables(source(), folder_.path(), {"Grade"});

    const store::paradox::Table table(file("Grade"));
    // Both key columns lead the written field list, in the key's order and not the declaration's.
    EXPECT_EQ(table.header().keyFields, 2);
    EXPECT_EQ(table.fields()[0].name, "Cor");
    EXPECT_EQ(table.fields()[1].name, "Produto");
    store::paradox::createParadoxTable(scratch_.confeccao(), "px_Grade", file("Grade"));
    // The SQLite side appends a midnight time to each date and cuts "08:05:09.250" to "08:05:09"
    // to match the forms the module returns.
    EXPECT_EQ(rows("SELECT Produto, Tamanho, Cor, Qtd, Dia, Hora, hex(Foto), Obs, Longo FROM px_Grade"),
              rows("SELECT Produto, Tamanho, Cor, Qtd, Dia || ' 00:00:00', substr(Hora, 1, 8), hex(Foto), "
                   "Obs, Longo "
                   "FROM main.Grade ORDER BY Cor, Produto"));
}

// Every table of the installation's back office has fields for its declared
// types: a copy of all of them (empty) writes a table for each.
TEST_F(CopyTables, EveryTableOfTheBackOfficeCanBeCopied) {
    // With no table list every table is copied.
    copyTables(source(), folder_.path());
    const QList<QStringList> tables = rows(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    ASSERT_GT(tables.size(), 5);
    for (const QStringList& table : tables) {
        // shownCell prefixed each name with "text ", five characters.
        const QString name = table.front().mid(5);  // past "text "
        EXPECT_TRUE(store::paradox::Table(file(name)).readAll().isEmpty()) << name.toStdString();
    }
}

TEST_F(CopyTables, AValueTheFieldCannotHoldNamesTableRowAndField) {
    // A null message marks a case whose copy must succeed; otherwise the WriteError text must
    // contain it.
    const struct {
        const char* table;
        QVariantMap valid;
        QVariantMap invalid;
        const char* message;
    } cases[] = {
        {"Cad_ICMS", {{"UF", "SP"}}, {{"UF", "SPX"}}, "tabela Cad_ICMS.DB, linha 2, campo UF"},
        {"Cad_Produtos",
         {{"Produto", "1"}, {"AliquotaICMS", 2147483647}},
         {{"Produto", "2"}, {"AliquotaICMS", qint64(3000000000LL)}},
         "tabela Cad_Produtos.DB, linha 2, campo AliquotaICMS"},
        {"Cad_Produtos",
         {{"Produto", "1"}},
         {{"Produto", "3"}, {"Descricao", QStringLiteral("Preço € ok")}},
         nullptr},
        {"Cad_Empresa",
         {{"Fantasia", "Loja"}},
         {{"Fantasia", QStringLiteral("Loja ✓")}},
         "tabela Cad_Empresa.DB, linha 2, campo Fantasia"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Clearing the table first puts the invalid row second, which the "linha 2" in each
        // message counts on; Cad_Produtos appears twice, so its first case's rows must go.
        QSqlQuery(source()).exec(QStringLiteral("DELETE FROM %1").arg(c.table));
        insert(c.table, c.valid);
        insert(c.table, c.invalid);
        if (!c.message) {
            EXPECT_NO_THROW(copyTables(source(), folder_.path(), {c.table}));
            continue;
        }
        // A copy that returns fails the case; an exception other than WriteError is not caught
        // here.
        try {
            copyTables(source(), folder_.path(), {c.table});
            ADD_FAILURE() << "copied";
        } catch (const WriteError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.message))) << error.what();
        }
    }
}

}  // namespace
}  // namespace zelvar::test

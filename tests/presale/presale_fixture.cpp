/*
 * Builds the fixture for the pre-sales step tests. SetUp recreates the three databases, runs the
 * counter's ALTER statements and seeds the point of sale's product units. The add helpers write
 * back-office rows from fixed defaults merged with per-test overrides, and the "known" variants
 * also write the matching counter and point-of-sale rows. runPresales drives a PresaleStep through
 * the harness, and the readers query the counter and the point of sale back as Records or as text
 * snapshots. SetUp must come before any other helper, because the readers filter on columns
 * (ClienteDorvak, PreVendaDorvak) that only its ALTER statements create.
 */
#include "presale_fixture.h"

#include <gtest/gtest.h>

#include <QSqlRecord>

#include "presale/presale_step.h"
#include "store/query.h"
#include "store/table.h"

namespace zelvar::presale::testing {

namespace {

// The columns the counter's tables gain at start-up.
const char* const kCounterColumns[] = {
    "ALTER TABLE Pessoa ADD ClienteDorvak Varchar(5)",
    "ALTER TABLE Pessoa ADD SincronizacaoDorvak DateTime",
    "ALTER TABLE Pre_Venda_Cabecalho ADD PreVendaDorvak Varchar(6)",
    "ALTER TABLE Pre_Venda_Cabecalho ADD SincronizacaoDorvak DateTime",
    "ALTER TABLE Pre_Venda_Detalhe ADD PreVendaDorvak Integer",
    "ALTER TABLE Pre_Venda_Detalhe ADD Lote Varchar(20)",
    "ALTER TABLE Pre_Venda_Detalhe ADD SincronizacaoDorvak DateTime",
};

// row is taken by value, so the caller's defaults stay as they were. Each override replaces the
// column with the same key or adds a new one. For example, {"Unidade": "PC"} turns a row holding
// Unidade "UN" into "PC" and keeps every other default. A null QVariant override stores a null; it
// does not drop the column.
QVariantHash merged(QVariantHash row, const QVariantHash& overrides) {
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Converts a column hash into the Assignments list that Table::update takes. The order follows
// QHash iteration, which Qt leaves unspecified, so callers cannot count on any order of the SET
// columns.
store::Assignments assignments(const QVariantHash& columns) {
    store::Assignments values;
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
        values.append({it.key(), it.value()});
    return values;
}

// Returns the first record, or nullopt when the list is empty. The readers below first report
// duplicates with EXPECT_LE, which does not stop the test, and then still hand back the first row.
std::optional<store::Record> first(const QList<store::Record>& found) {
    return found.isEmpty() ? std::nullopt : std::optional<store::Record>(found.first());
}

}  // namespace

// Every fixture timestamp falls on the same day, so tests vary only the time; for example, at(7)
// gives 07:00:00. The harness clock starts at at(10, 30, 15), which is later than every default
// stamp written here.
QDateTime at(int hour, int minute, int second) {
    return QDateTime(QDate(2026, 3, 12), QTime(hour, minute, second));
}

// The order matters: the databases are created fresh, then the counter's columns are added, then
// the units are inserted.
void PresaleTest::SetUp() {
    freshDatabases();
    for (const char* sql : kCounterColumns)
        run(counter(), QString::fromLatin1(sql));
    // Comes after all the ALTER statements, so it runs once every added column already exists.
    counter().forgetCatalogue();
    // The point of sale's units use ids 1, 3 and 4, with no id 2. The ID_UNIDADE_PRODUTO 1 that
    // addKnownProduct writes refers to UN here. The names go through fromUtf8 so that "Peça" keeps
    // its accented character.
    const struct {
        int id;
        const char* nome;
        const char* descricao;
    } units[] = {{1, "UN", "Unidade"}, {3, "PC", "Peça"}, {4, "KG", "Quilograma"}};
    for (const auto& unit : units) {
        insert(pointOfSale(), QStringLiteral("Unidade_Produto"),
               {{QStringLiteral("ID"), unit.id},
                {QStringLiteral("NOME"), QString::fromUtf8(unit.nome)},
                {QStringLiteral("DESCRICAO"), QString::fromUtf8(unit.descricao)}});
    }
}

// Builds a new PresaleStep on every call, so no step object is shared between repeated runs in one
// test.
void PresaleTest::runPresales() {
    PresaleStep step;
    runStep(step);
}

// Returns the message of ItemsLeftOut. If the run finishes without throwing, it records a
// non-fatal failure and returns an empty string, so the test keeps going and its contains() checks
// on the message fail too. Any other exception propagates.
QString PresaleTest::runPresalesLeavingOut() {
    try {
        runPresales();
    } catch (const sync::ItemsLeftOut& leftOut) {
        return QString::fromUtf8(leftOut.what());
    }
    ADD_FAILURE() << "the step left nothing out";
    return {};
}

// The client's defaults are stamped 08:12:07, before the fixture clock. The overrides are merged
// last, so they win over every default, including Sincronizacao.
void PresaleTest::addClient(const QString& code, const QString& nome, const QVariantHash& overrides) {
    const QVariantHash row{{QStringLiteral("Cliente"), code},
                           {QStringLiteral("Nome"), nome},
                           {QStringLiteral("Fantasia"), QString(QStringLiteral("Loja ") + code)},
                           {QStringLiteral("EMail"), QStringLiteral("compras@exemplo.com.br")},
                           {QStringLiteral("Tipo"), QStringLiteral("F")},
                           {QStringLiteral("CGC"), QStringLiteral("123.456.789-09")},
                           {QStringLiteral("Inscricao"), QStringLiteral("110.042.490.114")},
                           {QStringLiteral("DSP"), QStringLiteral("4471")},
                           {QStringLiteral("Contato"), QStringLiteral("Joana")},
                           {QStringLiteral("Fone"), QStringLiteral("(11) 3222-1100")},
                           {QStringLiteral("Fax"), QStringLiteral("3222-1101")},
                           {QStringLiteral("RefComercial1"), QStringLiteral("98877-6655")},
                           {QStringLiteral("Endereco"), QStringLiteral("Rua Augusta, 1508")},
                           {QStringLiteral("Bairro"), QStringLiteral("Consolação")},
                           {QStringLiteral("Cidade"), QStringLiteral("São Paulo")},
                           {QStringLiteral("UF"), QStringLiteral("SP")},
                           {QStringLiteral("CEP"), QStringLiteral("01305-100")},
                           {QStringLiteral("IBGECidade"), QStringLiteral("3550308")},
                           {QStringLiteral("CCorrente"), QStringLiteral("F")},
                           {QStringLiteral("Bloqueio"), QStringLiteral("F")},
                           {QStringLiteral("Sincronizacao"), at(8, 12, 7)}};
    insert(backOffice(), QStringLiteral("Cad_Clientes"), merged(row, overrides));
}

// Writes up to three rows that share the name "Cliente <code>". The counter's Pessoa row points
// back to the back office through ClienteDorvak = code, and the point-of-sale Cliente row keeps
// the code in RG. The point-of-sale Cliente row is written under the same id as the Pessoa row.
void PresaleTest::addKnownClient(const QString& code, int id, bool withoutTillRow) {
    const QString nome = QStringLiteral("Cliente ") + code;
    addClient(code, nome);
    insert(counter(), QStringLiteral("Pessoa"),
           QVariantHash{{QStringLiteral("ID"), id},
                        {QStringLiteral("ID_SITUACAO_PESSOA"), 1},
                        {QStringLiteral("NOME"), nome},
                        {QStringLiteral("ClienteDorvak"), code},
                        {QStringLiteral("SincronizacaoDorvak"), at(8, 12, 7)}});
    // With withoutTillRow set, the point of sale has no Cliente row for this id.
    if (withoutTillRow)
        return;
    insert(pointOfSale(), QStringLiteral("Cliente"),
           QVariantHash{{QStringLiteral("ID"), id},
                        {QStringLiteral("ID_SITUACAO_CLIENTE"), 1},
                        {QStringLiteral("NOME"), nome},
                        {QStringLiteral("RG"), code}});
}

// The default Sincronizacao is 07:00:00. Preco_Tabela 10.0, Minimo 1.5 and Maximo 24.0 are the
// values the product tests look for.
void PresaleTest::addProduct(const QString& code, const QVariantHash& overrides) {
    const QVariantHash row{{QStringLiteral("Produto"), code},
                           {QStringLiteral("Descricao"), QString(QStringLiteral("Camiseta ") + code)},
                           {QStringLiteral("Referencia"), QString(QStringLiteral("REF-") + code)},
                           {QStringLiteral("CodigoBarras"), QVariant()},
                           {QStringLiteral("Unidade"), QStringLiteral("UN")},
                           {QStringLiteral("Promocao"), QStringLiteral("F")},
                           {QStringLiteral("Preco_Tabela"), 10.0},
                           {QStringLiteral("Minimo"), 1.5},
                           {QStringLiteral("Maximo"), 24.0},
                           {QStringLiteral("CF"), QStringLiteral("61091000")},
                           {QStringLiteral("IPI"), 0.0},
                           {QStringLiteral("ISS"), 2.0},
                           {QStringLiteral("PIS"), 0.65},
                           {QStringLiteral("Cofins"), 3.0},
                           {QStringLiteral("Transparencia"), 31.45},
                           {QStringLiteral("AliquotaICMS"), 1},
                           {QStringLiteral("ST"), QStringLiteral("000")},
                           {QStringLiteral("Tabela"), QStringLiteral("T")},
                           {QStringLiteral("Inativo"), QStringLiteral("F")},
                           {QStringLiteral("Sincronizacao"), at(7)}};
    insert(backOffice(), QStringLiteral("Cad_Produtos"), merged(row, overrides));
}

// backOfficeOverrides apply only to the back-office row. The target rows always get VALOR_VENDA
// 19.9 and ECF_ICMS_ST "18", whatever the back office holds.
void PresaleTest::addKnownProduct(const QString& code, int id, const QString& nome,
                                  const QVariantHash& backOfficeOverrides) {
    addProduct(code, backOfficeOverrides);
    // The fallback matches addProduct's default Descricao only when the overrides leave Descricao
    // unchanged.
    const QString name = nome.isEmpty() ? QString(QStringLiteral("Camiseta ") + code) : nome;
    // The same row, with the same ID, goes into both the counter's and the point of sale's Produto
    // table, so that product starts out consistent across the two.
    for (store::Connection* target : {&counter(), &pointOfSale()}) {
        insert(*target, QStringLiteral("Produto"),
               QVariantHash{{QStringLiteral("ID"), id},
                            {QStringLiteral("ID_UNIDADE_PRODUTO"), 1},
                            {QStringLiteral("CODIGO_INTERNO"), code},
                            {QStringLiteral("GTIN"), QString(QStringLiteral("789") + code)},
                            {QStringLiteral("NOME"), name},
                            {QStringLiteral("VALOR_VENDA"), 19.9},
                            {QStringLiteral("ECF_ICMS_ST"), QStringLiteral("18")}});
    }
}

// Emissao is fixed on the day before the fixture's day. The stamp argument only sets
// Sincronizacao.
void PresaleTest::addOrder(const QString& chave, const QString& documento, const QString& cliente,
                           const QDateTime& stamp, const QVariantHash& overrides) {
    const QVariantHash row{{QStringLiteral("Chave"), chave},
                           {QStringLiteral("Documento"), documento},
                           {QStringLiteral("Cliente"), cliente},
                           {QStringLiteral("Emissao"), QDateTime(QDate(2026, 3, 11), QTime(16, 42, 5))},
                           {QStringLiteral("Vendedor"), QStringLiteral("V01")},
                           {QStringLiteral("DescontoValor"), QVariant()},
                           {QStringLiteral("DescontoPer"), QVariant()},
                           {QStringLiteral("ER"), QStringLiteral("T")},
                           {QStringLiteral("Atendido"), QStringLiteral("F")},
                           {QStringLiteral("Cancelado"), QVariant()},
                           {QStringLiteral("Sincronizacao"), stamp}};
    insert(backOffice(), QStringLiteral("Pedidos"), merged(row, overrides));
}

// Chave1 links the item to its order's Chave, and Chave2 is the item key. The lot comes from that
// key, so chave2 901 gives "L-901".
void PresaleTest::addItem(int chave2, const QString& order, const QString& produto, double quantidade,
                          double preco, const QDateTime& stamp, const QVariantHash& overrides) {
    const QVariantHash row{{QStringLiteral("Chave1"), order},
                           {QStringLiteral("Chave2"), chave2},
                           {QStringLiteral("Tipo"), QStringLiteral("Saída2")},
                           {QStringLiteral("ER"), QStringLiteral("T")},
                           {QStringLiteral("Produto"), produto},
                           {QStringLiteral("Quantidade"), quantidade},
                           {QStringLiteral("Preco"), preco},
                           {QStringLiteral("DescontoItem"), QVariant()},
                           {QStringLiteral("IPI"), 0.0},
                           {QStringLiteral("ICMS"), 18.0},
                           {QStringLiteral("Lote"), QStringLiteral("L-%1").arg(chave2)},
                           {QStringLiteral("Vendedor"), QStringLiteral("V01")},
                           {QStringLiteral("Sincronizacao"), stamp}};
    insert(backOffice(), QStringLiteral("MovimentoPedidos"), merged(row, overrides));
}

// Updates every Pedidos row whose Chave matches. Sincronizacao changes only if columns names it.
void PresaleTest::changeOrder(const QString& chave, const QVariantHash& columns) {
    store::Table(backOffice(), QStringLiteral("Pedidos"))
        .update(assignments(columns), {{QStringLiteral("Chave"), chave}});
}

// Matches on Chave2 alone, so every MovimentoPedidos row with that key is updated, whatever its
// order.
void PresaleTest::changeItem(int chave2, const QVariantHash& columns) {
    store::Table(backOffice(), QStringLiteral("MovimentoPedidos"))
        .update(assignments(columns), {{QStringLiteral("Chave2"), chave2}});
}

void PresaleTest::run(store::Connection& connection, const QString& sql, const QVariantHash& values) {
    store::Query::execute(connection, sql, values);
}

// Returns column 0 of the first row; any further rows are ignored.
QVariant PresaleTest::scalar(store::Connection& connection, const QString& sql, const QVariantHash& values) {
    const QList<store::Record> found = rows(connection, sql, values);
    return found.isEmpty() ? QVariant() : found.first().qtRecord().value(0);
}

// The table and the condition are put into the SQL as text, not bound. For example,
// count(pointOfSale(), "Produto") runs "SELECT COUNT(*) FROM Produto WHERE 1 = 1".
int PresaleTest::count(store::Connection& connection, const QString& table, const QString& where) {
    return scalar(connection, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
}

std::optional<store::Record> PresaleTest::header(qint64 id) {
    return first(rows(counter(), QStringLiteral("SELECT * FROM Pre_Venda_Cabecalho WHERE ID = :Id"),
                      {{QStringLiteral("Id"), id}}));
}

// Finds the line by the back-office item key stored in PreVendaDorvak, not by the line's own ID. A
// second matching row is reported, and the first row is still returned.
std::optional<store::Record> PresaleTest::line(qint64 chave2) {
    const QList<store::Record> found =
        rows(counter(), QStringLiteral("SELECT * FROM Pre_Venda_Detalhe WHERE PreVendaDorvak = :Chave"),
             {{QStringLiteral("Chave"), chave2}});
    EXPECT_LE(found.size(), 1) << "lines of item " << chave2;
    return first(found);
}

QList<store::Record> PresaleTest::lines() {
    return test::rowsOf(counter(), QStringLiteral("Pre_Venda_Detalhe"), QStringLiteral("ID"));
}

// Tests compare the result with literal lists such as {951, 953}, so the ORDER BY makes those
// comparisons independent of insertion order.
QList<qint64> PresaleTest::lineKeys() {
    QList<qint64> keys;
    for (const store::Record& row :
         rows(counter(), QStringLiteral("SELECT PreVendaDorvak FROM Pre_Venda_Detalhe "
                                        "ORDER BY PreVendaDorvak")))
        keys << row.integer(QStringLiteral("PreVendaDorvak"));
    return keys;
}

// The ORDER BY ID makes a duplicated code return the row with the lowest ID, after the duplicate
// has been reported.
std::optional<store::Record> PresaleTest::productIn(store::Connection& connection, const QString& code) {
    const QList<store::Record> found =
        rows(connection, QStringLiteral("SELECT * FROM Produto WHERE CODIGO_INTERNO = :Codigo ORDER BY ID"),
             {{QStringLiteral("Codigo"), code}});
    EXPECT_LE(found.size(), 1) << "products of code " << code.toStdString();
    return first(found);
}

// Looks the person up through the ClienteDorvak column added in SetUp, which holds the back-office
// client code.
std::optional<store::Record> PresaleTest::personOf(const QString& code) {
    const QList<store::Record> found =
        rows(counter(), QStringLiteral("SELECT * FROM Pessoa WHERE ClienteDorvak = :Code"),
             {{QStringLiteral("Code"), code}});
    EXPECT_LE(found.size(), 1) << "persons of " << code.toStdString();
    return first(found);
}

// Looks the client up by the same id that addKnownClient gives the counter's Pessoa row.
std::optional<store::Record> PresaleTest::tillClient(qint64 id) {
    return first(rows(pointOfSale(), QStringLiteral("SELECT * FROM Cliente WHERE ID = :Id"),
                      {{QStringLiteral("Id"), id}}));
}

// A null is written as "<null>" so that it differs from an empty string. The values follow the
// record's column order.
QString rowText(const store::Record& row) {
    QStringList values;
    for (int i = 0; i < row.qtRecord().count(); ++i) {
        const QVariant value = row.qtRecord().value(i);
        values << (value.isNull() ? QStringLiteral("<null>") : store::asText(value));
    }
    return values.join(u'|');
}

// The default orderBy "1" sorts by the first column, which gives a stable order for
// before-and-after comparisons.
QStringList PresaleTest::snapshot(store::Connection& connection, const QString& table,
                                  const QString& orderBy) {
    QStringList lines;
    for (const store::Record& row : test::rowsOf(connection, table, orderBy))
        lines << rowText(row);
    return lines;
}

// Each table's name comes before its rows, so identical rows in two tables still give different
// snapshots. Produto appears twice, once for each target.
QStringList PresaleTest::targetsSnapshot() {
    QStringList all;
    for (const char* table : {"Pre_Venda_Cabecalho", "Pre_Venda_Detalhe", "Pessoa", "Produto"})
        all << QString::fromLatin1(table) << snapshot(counter(), QString::fromLatin1(table));
    for (const char* table : {"Cliente", "Produto"})
        all << QString::fromLatin1(table) << snapshot(pointOfSale(), QString::fromLatin1(table));
    return all;
}

}  // namespace zelvar::presale::testing

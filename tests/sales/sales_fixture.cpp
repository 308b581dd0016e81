/*
 * Implements the sales test fixture. Each test starts on fresh point-of-sale, pre-sale and
 * back-office connections seeded with a fixed catalogue, then adds receipts, pre-sales and orders
 * row by row and reads the step's output back. The insert helpers hand out IDs from per-fixture
 * counters that reset() sets back to 1, so headers, items, totals, accounts, instalments and
 * pre-sale lines get distinct IDs within a test. The query helpers select Estoque, Faturamento and
 * CAReceber by receipt number, and rowText flattens rows into text for snapshot comparisons.
 * runStep builds a SalesStep with a receipts-per-transaction count and hands it to the base
 * fixture.
 */
#include "sales_fixture.h"

#include "app/schema_upgrade.h"
#include "sales/sales_step.h"

namespace zelvar::sales::testing {

namespace {

using store::Assignments;

// Turns an optional date into midnight of that day. A null input stays null, so the column is
// written as null.
QVariant day(const QVariant& date) {
    if (date.isNull())
        return {};
    return QDateTime(date.toDate(), QTime(0, 0));
}

QString s(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

// The base fixture's clock starts at a fixed morning, and reset builds all the data before any
// test body runs.
SalesTest::SalesTest() : StepTest(QDateTime(QDate(2026, 3, 12), QTime(9, 0))) {
    reset();
}

void SalesTest::reset() {
    freshDatabases();
    // The ID counters restart at 1 because freshDatabases has just recreated the databases.
    nextHeader_ = nextItem_ = nextTotal_ = nextAccount_ = nextInstalment_ = nextPreSaleLine_ = 1;
    // The schemas are upgraded before seeding, so the seed rows go into the upgraded tables.
    app::upgradePointOfSaleSchema(db());
    app::upgradeCounterSchema(db());
    seedPointOfSale();
    seedBackOffice();
}

// Employees 1 (Telefone "07"), 2 ("12345") and 3 ("123"); operator "caixa";
// one movement; payment types 1 cash, 2 cheque, 3 card of collector 03, 4
// instalments of collector 04, 5 card of collector 05 (unknown to the back
// office); products 101 to 104; clients 1 (RG 01234567) and 2 (a name only).
void SalesTest::seedPointOfSale() {
    store::Connection& paf = db().paf;
    const QList<std::pair<int, QString>> employees{{1, s("07")}, {2, s("12345")}, {3, s("123")}};
    for (const auto& [id, phone] : employees)
        insert(paf, s("ECF_Funcionario"),
               {{s("ID"), id}, {s("NOME"), s("Vendedor %1").arg(id)}, {s("TELEFONE"), phone}});
    insert(paf, s("ECF_Operador"), {{s("ID"), 1}, {s("ID_ECF_FUNCIONARIO"), 1}, {s("LOGIN"), s("caixa")}});
    insert(paf, s("ECF_Movimento"), {{s("ID"), 1}, {s("ID_ECF_IMPRESSORA"), 1}, {s("ID_ECF_OPERADOR"), 1}});
    // The third element is GERA_PARCELAS; only type 4 has S.
    const QList<std::tuple<int, QVariant, const char*>> types{
        {1, QVariant(), "N"}, {2, QVariant(), "N"}, {3, s("03"), "N"}, {4, s("04"), "S"}, {5, s("05"), "N"}};
    for (const auto& [id, collector, instalments] : types) {
        insert(paf, s("ECF_TIPO_PAGAMENTO"),
               {{s("ID"), id},
                {s("DESCRICAO"), s("Tipo %1").arg(id)},
                {s("GERA_PARCELAS"), s(instalments)},
                {s("CodigoDorvak"), collector}});
    }
    // P1's description mixes double quotes, an apostrophe and backticks, so any text passed
    // through the step has to survive quoting.
    const QList<std::tuple<int, const char*, const char*>> products{
        {101, "P1", "Camisa \"Polo\" d'água `azul`"},
        {102, "P2", "Calça"},
        {103, "P3", "Meia"},
        {104, "PX", "Boné"}};
    for (const auto& [id, code, description] : products) {
        insert(paf, s("Produto"),
               {{s("ID"), id},
                {s("ID_UNIDADE_PRODUTO"), 1},
                {s("CODIGO_INTERNO"), s(code)},
                {s("DESCRICAO"), s(description)}});
    }
    insert(paf, s("Cliente"),
           {{s("ID"), 1},
            {s("ID_SITUACAO_CLIENTE"), 1},
            {s("NOME"), s("Maria Souza")},
            {s("RG"), s("01234567")}});
    insert(paf, s("Cliente"), {{s("ID"), 2}, {s("ID_SITUACAO_CLIENTE"), 1}, {s("NOME"), s("João da Silva")}});
}

// Products P1 (reference with quotes, ST 000), P2 (commission 5, ST empty),
// P3 (ST 060); seller 07 with commission 2, seller 05 with commission 0;
// collector 03 with a term of 30 days; client 00077 João da Silva; the key
// counter at 000041.
void SalesTest::seedBackOffice() {
    store::Connection& bo = db().confeccao;
    // P1's reference also holds an apostrophe and a double quote.
    insert(bo, s("Cad_Produtos"),
           {{s("Produto"), s("P1")},
            {s("Referencia"), s("R'1\"A")},
            {s("Custo"), 4.5},
            {s("ST"), s("000")},
            {s("Comissao"), 0.0}});
    insert(bo, s("Cad_Produtos"),
           {{s("Produto"), s("P2")},
            {s("Referencia"), s("R2")},
            {s("Custo"), 7.0},
            {s("ST"), s("")},
            {s("Comissao"), 5.0}});
    insert(bo, s("Cad_Produtos"),
           {{s("Produto"), s("P3")},
            {s("Referencia"), s("R3")},
            {s("Custo"), 1.0},
            {s("ST"), s("060")},
            {s("Comissao"), QVariant()}});
    insert(bo, s("Cad_Vendedor"), {{s("Vendedor"), s("07")}, {s("Comissao"), 2.0}});
    insert(bo, s("Cad_Vendedor"), {{s("Vendedor"), s("05")}, {s("Comissao"), 0.0}});
    insert(bo, s("Cad_Faturadores"), {{s("Faturador"), s("03")}, {s("Prazo01"), 30}});
    insert(bo, s("Cad_Clientes"), {{s("Cliente"), s("00077")}, {s("Nome"), s("João da Silva")}});
    // The counter is seeded at 000041, so the first key a test sees is 000042.
    insert(bo, s("Numeracao"), {{s("Chave"), s("000041")}});
}

// receiptsPerTransaction sets how many receipts the step groups per transaction; for example,
// runStep(2) spreads three receipts over two transactions.
void SalesTest::runStep(int receiptsPerTransaction) {
    SalesStep step(receiptsPerTransaction);
    runStep(step);
}

int SalesTest::addReceipt(const ReceiptSpec& r) {
    // The header ID is returned so that tests can later read its mark.
    const int header = nextHeader_++;
    double total = 0;
    // VALOR_VENDA sums only items whose CANCELADO is N. For example, items of 2 × 25 and 1 × 30
    // give 80.
    for (const ItemSpec& item : r.items) {
        if (item.cancelled == u"N")
            total += item.quantity * item.price;
    }
    // VALOR_FINAL falls back to the computed total unless the spec sets finalValue.
    // CUPOM_CANCELADO turns the flag into S or N.
    insert(db().paf, s("ECF_Venda_Cabecalho"),
           {{s("ID"), header},
            {s("ID_ECF_MOVIMENTO"), 1},
            {s("ID_ECF_FUNCIONARIO"), r.employee},
            {s("ID_CLIENTE"), r.client},
            {s("ID_ECF_PRE_VENDA_CABECALHO"), r.preSale},
            {s("CFOP"), 5102},
            {s("COO"), r.coo},
            {s("CCF"), r.ccf},
            {s("DATA_VENDA"), day(r.sold)},
            {s("HORA_VENDA"), r.time},
            {s("VALOR_VENDA"), total},
            {s("VALOR_FINAL"), r.finalValue.value_or(total)},
            {s("TROCO"), r.change},
            {s("CUPOM_CANCELADO"), r.cancelled ? s("S") : s("N")}});
    addItems(r, header);
    addPayments(r, header);
    return header;
}

void SalesTest::addItems(const ReceiptSpec& r, int header) {
    // ITEM restarts at 1 for each receipt, while the row ID keeps counting across receipts.
    int position = 0;
    for (const ItemSpec& item : r.items) {
        insert(db().paf, s("ECF_Venda_Detalhe"),
               {{s("ID"), nextItem_++},
                {s("ID_ECF_PRODUTO"), item.product},
                {s("ID_ECF_VENDA_CABECALHO"), header},
                {s("CFOP"), 5102},
                {s("ITEM"), ++position},
                {s("QUANTIDADE"), item.quantity},
                {s("VALOR_UNITARIO"), item.price},
                {s("VALOR_TOTAL"), item.quantity * item.price},
                {s("TAXA_ICMS"), item.icms},
                {s("CST"), s("000")},
                {s("TAXA_DESCONTO"), item.discountRate},
                {s("COO"), r.coo},
                {s("CCF"), r.ccf},
                {s("SERIE_ECF"), r.serial},
                {s("CANCELADO"), item.cancelled}});
    }
}

void SalesTest::addPayments(const ReceiptSpec& r, int header) {
    // Writes one ECF_TOTAL_TIPO_PGTO row per payment, including payments of zero.
    for (const PaymentSpec& payment : r.payments) {
        insert(db().paf, s("ECF_TOTAL_TIPO_PGTO"),
               {{s("ID"), nextTotal_++},
                {s("ID_ECF_VENDA_CABECALHO"), header},
                {s("ID_ECF_TIPO_PAGAMENTO"), payment.type},
                {s("VALOR"), payment.value}});
    }
    // Without instalments no account row is written at all.
    if (r.instalments.isEmpty())
        return;
    // A single account per receipt links all of its instalments to the header.
    const int account = nextAccount_++;
    insert(db().paf, s("contas_pagar_receber"), {{s("ID"), account}, {s("ID_ECF_VENDA_CABECALHO"), header}});
    for (const InstalmentSpec& instalment : r.instalments) {
        insert(db().paf, s("contas_parcelas"),
               {{s("ID"), nextInstalment_++},
                {s("ID_CONTAS_PAGAR_RECEBER"), account},
                {s("DATA_VENCIMENTO"), day(instalment.due)},
                {s("NUMERO_PARCELA"), instalment.number},
                {s("VALOR"), instalment.value}});
    }
}

// Pre-sales live on the balcao connection. The header ID is the pre-sale number that receipts
// name, and orderKey may be null.
void SalesTest::addPreSale(int number, const QVariant& orderKey,
                           const QList<std::pair<int, QVariant>>& lines) {
    insert(db().balcao, s("Pre_Venda_Cabecalho"),
           {{s("ID"), number}, {s("SITUACAO"), s("F")}, {s("PreVendaDorvak"), orderKey}});
    for (const auto& [product, lot] : lines) {
        insert(db().balcao, s("Pre_Venda_Detalhe"),
               {{s("ID"), nextPreSaleLine_++},
                {s("ID_PRE_VENDA_CABECALHO"), number},
                {s("ID_PRODUTO"), product},
                {s("Lote"), lot}});
    }
}

// Writes an order with one MovimentoPedidos row per line, plus one CARPedidos row and two PDV
// rows, dated today and the day before, all under the same key.
void SalesTest::addOrder(const QString& key, const QString& document, const QString& seller,
                         const QList<OrderLineSpec>& lines) {
    store::Connection& bo = db().confeccao;
    insert(bo, s("Pedidos"),
           {{s("Chave"), key},
            {s("Documento"), document},
            {s("Vendedor"), seller},
            {s("ER"), s("T")},
            {s("Atendido"), s("F")}});
    for (const OrderLineSpec& line : lines) {
        insert(bo, s("MovimentoPedidos"),
               {{s("Chave1"), key},
                {s("Chave2"), line.key},
                {s("Tipo"), line.kind},
                {s("Vendedor"), line.seller},
                {s("ComissVendedor"), line.commission},
                {s("ComissVendedor2"), line.secondCommission}});
    }
    insert(bo, s("CARPedidos"), {{s("Chave"), key}, {s("Parcela"), 1}, {s("Valor"), 10.0}});
    for (const QDate& date : {today, today.addDays(-1)})
        insert(bo, s("PDV"),
               {{s("Chave1"), key}, {s("Data"), QDateTime(date, QTime(0, 0))}, {s("Produto"), s("P1")}});
}

QList<store::Record> SalesTest::movements(int coo) {
    // Returns the Estoque rows of one receipt number, ordered by key and then product so that
    // tests can index them.
    return rows(db().confeccao, s("SELECT * FROM Estoque WHERE Documento = :D ORDER BY Chave1, Produto"),
                {{s("D"), QString::number(coo)}});
}

QList<store::Record> SalesTest::invoicing(int coo) {
    // Ordering by key and then by the payment columns keeps multi-row results in a fixed order.
    return rows(db().confeccao,
                s("SELECT * FROM Faturamento WHERE Pedido = :D ORDER BY Chave, Dinheiro, Cheque, Cartao"),
                {{s("D"), QString::number(coo)}});
}

QList<store::Record> SalesTest::receivables(int coo) {
    // The pattern is the number followed by a space, so 1000 matches "1000 1/3" but not rows of
    // COO 10001.
    return rows(db().confeccao, s("SELECT * FROM CAReceber WHERE Documento LIKE :D ORDER BY Chave2"),
                {{s("D"), QString(QString::number(coo) + s(" %"))}});
}

QList<store::Record> SalesTest::itemsOf(int headerId) {
    return rows(db().paf,
                s("SELECT ID, SincronizacaoCancelado FROM ECF_Venda_Detalhe WHERE ID_ECF_VENDA_CABECALHO = "
                  ":H ORDER BY ID"),
                {{s("H"), QVariant(headerId)}});
}

// A single row gives its key. Any other count returns text such as "(0 linhas)", so an equality
// check fails and shows the count.
QString SalesTest::numeracao() {
    const QList<store::Record> keys = rows(db().confeccao, s("SELECT Chave FROM Numeracao"));
    return keys.size() == 1 ? keys.first().text(s("Chave")) : s("(%1 linhas)").arg(keys.size());
}

// Gathers the receipt's movements, bills and receivables as sorted text, leaving out Chave2 and
// Cancelado so comparisons ignore those columns.
QStringList SalesTest::receiptRows(int coo) {
    QStringList lines;
    for (const auto& list : {movements(coo), invoicing(coo), receivables(coo)}) {
        for (const store::Record& row : list)
            lines << rowText(row, {s("Chave2"), s("Cancelado")});
    }
    lines.sort();
    return lines;
}

// Dumps every row of the listed tables plus any extra ones, each prefixed by its table name, with
// Chave2 left out. The lines are sorted so that two runs compare regardless of row order.
QStringList SalesTest::snapshot(const QList<std::pair<store::Connection*, const char*>>& more) {
    QList<std::pair<store::Connection*, const char*>> tables{
        {&db().confeccao, "Estoque"},    {&db().confeccao, "Faturamento"},
        {&db().confeccao, "CAReceber"},  {&db().confeccao, "Numeracao"},
        {&db().confeccao, "Pedidos"},    {&db().confeccao, "PDV"},
        {&db().confeccao, "CARPedidos"}, {&db().paf, "ECF_Venda_Cabecalho"},
        {&db().paf, "ECF_Venda_Detalhe"}};
    tables << more;
    QStringList lines;
    for (const auto& [connection, table] : tables) {
        for (const store::Record& row : rows(*connection, s("SELECT * FROM %1").arg(s(table))))
            lines << s(table) + u':' + rowText(row, {s("Chave2")});
    }
    lines.sort();
    return lines;
}

// Joins the field values with |, writes nulls as <null>, and skips any column named in without,
// regardless of case.
QString SalesTest::rowText(const store::Record& row, const QStringList& without) {
    QStringList values;
    for (int i = 0; i < row.qtRecord().count(); ++i) {
        if (!without.contains(row.qtRecord().fieldName(i), Qt::CaseInsensitive))
            values << (row.qtRecord().isNull(i) ? s("<null>") : row.qtRecord().value(i).toString());
    }
    return values.join(u'|');
}

// Reads the Sincronizado of one header by ID. Tests expect T once a receipt is imported and null
// while it is untouched.
QVariant SalesTest::mark(int headerId) {
    return rows(db().paf, s("SELECT Sincronizado FROM ECF_Venda_Cabecalho WHERE ID = :ID"),
                {{s("ID"), QVariant(headerId)}})
        .value(0)
        .value(s("Sincronizado"));
}

// Reads the same mark looked up by COO, taking the first matching header.
QVariant SalesTest::receiptMark(int coo) {
    return rows(db().paf, s("SELECT Sincronizado FROM ECF_Venda_Cabecalho WHERE COO = :C"), {{s("C"), coo}})
        .value(0)
        .value(s("Sincronizado"));
}

}  // namespace zelvar::sales::testing

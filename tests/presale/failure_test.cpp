// A pre-sales run that fails at a statement of the counter or the point of
// sale, against every engine (a statement refused; on a server, the
// connection killed): what it wrote is whole, and the next run completes the
// work exactly as an undisturbed run does, with no line twice and no order
// missed.
#include <QSet>
#include <functional>

#include "presale_fixture.h"
#include "store/batch_insert.h"
#include "support/connection_faults.h"

namespace zelvar::presale::testing {
namespace {

// The counter and the point of sale as a run finds them, what it leaves
// behind, and the loop that makes a run fail at each statement in turn.
class FailureTest : public PresaleTest {
protected:
    // Client A0001 (person 5) and product CAM01 (10001) known, and a
    // withdrawn line of a pending pre-sale.
    void arrangeTargets() {
        for (const char* table : {"Pre_Venda_Detalhe", "Pre_Venda_Cabecalho", "Pessoa", "Produto"})
            run(counter(), QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
        for (const char* table : {"Cliente", "Produto"})
            run(pointOfSale(), QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
        insert(counter(), QStringLiteral("Pessoa"),
               QVariantHash{{QStringLiteral("ID"), 5},
                            {QStringLiteral("ID_SITUACAO_PESSOA"), 1},
                            {QStringLiteral("NOME"), QStringLiteral("Cliente A0001")},
                            {QStringLiteral("ClienteDorvak"), QStringLiteral("A0001")}});
        insert(pointOfSale(), QStringLiteral("Cliente"),
               QVariantHash{{QStringLiteral("ID"), 5},
                            {QStringLiteral("ID_SITUACAO_CLIENTE"), 1},
                            {QStringLiteral("RG"), QStringLiteral("A0001")}});
        for (store::Connection* target : {&counter(), &pointOfSale()}) {
            insert(*target, QStringLiteral("Produto"),
                   QVariantHash{{QStringLiteral("ID"), 10001},
                                {QStringLiteral("ID_UNIDADE_PRODUTO"), 1},
                                {QStringLiteral("CODIGO_INTERNO"), QStringLiteral("CAM01")},
                                {QStringLiteral("NOME"), QStringLiteral("Camiseta")}});
        }
        insert(counter(), QStringLiteral("Pre_Venda_Cabecalho"),
               QVariantHash{{QStringLiteral("ID"), 20},
                            {QStringLiteral("ID_PESSOA"), 5},
                            {QStringLiteral("SITUACAO"), QStringLiteral("P")}});
        insert(counter(), QStringLiteral("Pre_Venda_Detalhe"),
               QVariantHash{{QStringLiteral("ID"), 1},
                            {QStringLiteral("ID_PRE_VENDA_CABECALHO"), 20},
                            {QStringLiteral("ITEM"), 1},
                            {QStringLiteral("PreVendaDorvak"), 999}});
    }

    // The targets without the lines' IDs and numbers (their order may differ
    // from one run to another); the lines by their key.
    QStringList outcome() {
        QStringList all;
        all << snapshot(counter(), QStringLiteral("Pre_Venda_Cabecalho"));
        for (const store::Record& row :
             rows(counter(),
                  QStringLiteral("SELECT PreVendaDorvak, ID_PRE_VENDA_CABECALHO, ID_PRODUTO, QUANTIDADE, "
                                 "VALOR_UNITARIO, VALOR_TOTAL, CANCELADO, GTIN_PRODUTO, NOME_PRODUTO, "
                                 "UNIDADE_PRODUTO, ECF_ICMS_ST, Lote, SincronizacaoDorvak "
                                 "FROM Pre_Venda_Detalhe ORDER BY PreVendaDorvak")))
            all << rowText(row);
        all << snapshot(counter(), QStringLiteral("Pessoa")) << snapshot(counter(), QStringLiteral("Produto"))
            << snapshot(pointOfSale(), QStringLiteral("Cliente"))
            << snapshot(pointOfSale(), QStringLiteral("Produto"));
        return all;
    }

    // No two lines share an ID, a key, or a number within their header.
    void expectDistinctLines(const std::string& where) {
        QSet<QString> ids, keys, numbers;
        const QList<store::Record> all = lines();
        for (const store::Record& row : all) {
            ids << row.text(QStringLiteral("ID"));
            keys << row.text(QStringLiteral("PreVendaDorvak"));
            numbers << row.text(QStringLiteral("ID_PRE_VENDA_CABECALHO")) + u'/' +
                           row.text(QStringLiteral("ITEM"));
        }
        EXPECT_EQ(ids.size(), all.size()) << where;
        EXPECT_EQ(keys.size(), all.size()) << where;
        EXPECT_EQ(numbers.size(), all.size()) << where;
    }

    // What was written before the failure is whole: each row is as the
    // undisturbed run writes it, or as the run found it (the withdrawn line).
    void expectWholeRows(const QSet<QString>& expected, const std::string& where) {
        for (const QString& row : outcome()) {
            EXPECT_TRUE(expected.contains(row) || row.startsWith(QStringLiteral("999|")))
                << where << ": " << row.toStdString();
        }
    }

    // What the cycle does at the next tick.
    void nextTick() {
        for (store::Connection* connection : {&db().confeccao, &db().paf, &db().paf2, &db().balcao})
            connection->closeIfLost();
    }

    // Runs once undisturbed; then, for each statement of each target that
    // picks (by its text), starts again from the same targets, makes the run
    // fail just before that statement (refused, or on a server its
    // connection killed) and runs once more: that run must leave what the
    // undisturbed one did.
    void failAtEachStatement(const std::function<bool(const QString&)>& picks) {
        arrangeTargets();
        StatementLog counterStatements;
        StatementLog tillStatements;
        counterStatements.attach(counter(), StatementLog::Threads::Attaching);
        tillStatements.attach(pointOfSale(), StatementLog::Threads::Attaching);
        runPresales();
        counter().setStatementHook({});
        pointOfSale().setStatementHook({});
        const QStringList expected = outcome();
        const QSet<QString> expectedRows(expected.begin(), expected.end());

        const bool killing = test::traits(GetParam()).hasServerConnections;
        std::optional<test::ConnectionKiller> killer;
        if (killing)
            killer.emplace();
        int failures = 0;
        for (store::Connection* target : {&counter(), &pointOfSale()}) {
            const QStringList statements =
                (target == &counter() ? counterStatements : tillStatements).statements();
            for (int n = 0; n < statements.size(); ++n) {
                if (!picks(statements.at(n)))
                    continue;
                ++failures;
                const std::string where = std::string(target == &counter() ? "counter" : "point of sale") +
                                          " statement " + std::to_string(n) + ": " +
                                          statements.at(n).left(60).toStdString();
                SCOPED_TRACE(where);
                arrangeTargets();
                clock.set(at(10, 30, 15));
                StatementLog failing;
                if (killing) {
                    killer->killBeforeStatement(failing, *target, n);
                } else {
                    failing.failWhen = StatementLog::at(n);
                    failing.attach(*target, StatementLog::Threads::Attaching);
                }
                EXPECT_THROW(runPresales(), store::DbError);
                target->setStatementHook({});
                nextTick();
                expectWholeRows(expectedRows, where);
                expectDistinctLines(where);

                clock.set(at(10, 30, 45));
                runPresales();
                EXPECT_EQ(outcome(), expected);
                expectDistinctLines(where);
            }
        }
        EXPECT_GT(failures, 4);
    }
};

// Three orders whose stamps run against their keys and documents, the items
// of an order sharing its stamp as the back office saves them; a new client
// and two new products.
class PresaleFailureTest : public FailureTest {
protected:
    void SetUp() override {
        FailureTest::SetUp();
        addClient(QStringLiteral("A0001"), QStringLiteral("Cliente A0001"));
        addClient(QStringLiteral("N0001"), QStringLiteral("Cliente Nova"));
        addProduct(QStringLiteral("CAM01"));
        addProduct(QStringLiteral("NEW1"));
        addProduct(QStringLiteral("NEW2"));
        const struct {
            const char* chave;
            const char* documento;
            const char* cliente;
            QDateTime stamp;
        } orders[] = {{"P0001", "0011", "A0001", at(9, 3)},
                      {"P0002", "0012", "N0001", at(9, 1)},
                      {"P0003", "0013", "A0001", at(9, 2)}};
        for (const auto& o : orders) {
            addOrder(QString::fromLatin1(o.chave), QString::fromLatin1(o.documento),
                     QString::fromLatin1(o.cliente), o.stamp);
        }
        addItem(501, QStringLiteral("P0001"), QStringLiteral("CAM01"), 2, 12.35, at(9, 3));
        addItem(502, QStringLiteral("P0001"), QStringLiteral("NEW1"), 1, 7.9, at(9, 3));
        addItem(503, QStringLiteral("P0002"), QStringLiteral("CAM01"), 3, 4.15, at(9, 1));
        addItem(504, QStringLiteral("P0003"), QStringLiteral("NEW2"), 1.5, 3.3, at(9, 2));
        addItem(505, QStringLiteral("P0003"), QStringLiteral("CAM01"), 1, 12.35, at(9, 2));
        addItem(506, QStringLiteral("P0003"), QStringLiteral("NEW1"), 2, 7.9, at(9, 2));
    }
};

TEST_P(PresaleFailureTest, AFailureAtAnyStatementIsMadeGoodByTheNextRun) {
    failAtEachStatement([](const QString&) { return true; });
}

// More orders and items than one transaction of the run writes: 520 orders of
// 4 items, two orders to a stamp, the stamps running against the keys. A
// failure in a later transaction leaves the earlier ones, and the next run
// writes the rest.
class PresaleBatchFailureTest : public FailureTest {
protected:
    static constexpr int kOrders = 520;

    void SetUp() override {
        FailureTest::SetUp();
        addClient(QStringLiteral("A0001"), QStringLiteral("Cliente A0001"));
        addProduct(QStringLiteral("CAM01"));
        store::BatchInsert orders(backOffice(), QStringLiteral("Pedidos"),
                                  columns({"Chave", "Documento", "Cliente", "Emissao", "Sincronizacao"},
                                          {{QStringLiteral("ER"), QStringLiteral("'T'")},
                                           {QStringLiteral("Atendido"), QStringLiteral("'F'")}}),
                                  store::BatchInsert::Sending::AtFlush);
        store::BatchInsert items(
            backOffice(), QStringLiteral("MovimentoPedidos"),
            columns({"Chave1", "Chave2", "Produto", "Quantidade", "Preco", "Lote", "Sincronizacao"},
                    {{QStringLiteral("Tipo"), QStringLiteral("'Saída2'")},
                     {QStringLiteral("ER"), QStringLiteral("'T'")}}),
            store::BatchInsert::Sending::AtFlush);
        for (int i = 0; i < kOrders; ++i) {
            const QString chave = QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0'));
            const QDateTime stamp = at(8).addSecs((kOrders - 1 - i) / 2 * 3);
            orders.add({chave, QString::number(1000 + i), QStringLiteral("A0001"), at(7, 10), stamp});
            for (int k = 0; k < 4; ++k) {
                const int chave2 = 10000 + 4 * i + k;
                items.add({chave, chave2, QStringLiteral("CAM01"), 1.0 + k, 2.35 + k,
                           QStringLiteral("L-%1").arg(chave2), stamp});
            }
        }
        orders.flush();
        items.flush();
    }

    static QList<store::BatchColumn> columns(std::initializer_list<const char*> bound,
                                             const QList<store::BatchColumn>& constants) {
        QList<store::BatchColumn> all;
        for (const char* name : bound)
            all.append({QString::fromLatin1(name), {}});
        return all + constants;
    }
};

// A failure at each statement that writes or ends a transaction.
TEST_P(PresaleBatchFailureTest, AFailureInALaterTransactionIsMadeGoodByTheNextRun) {
    failAtEachStatement([](const QString& sql) {
        const QString verb = sql.trimmed().section(u' ', 0, 0).toUpper();
        return verb == QStringLiteral("INSERT") || verb == QStringLiteral("COMMIT") ||
               verb == QStringLiteral("UPDATE") || verb == QStringLiteral("DELETE");
    });
    EXPECT_EQ(count(counter(), QStringLiteral("Pre_Venda_Cabecalho")), kOrders + 1);
    EXPECT_EQ(count(counter(), QStringLiteral("Pre_Venda_Detalhe")), 4 * kOrders);
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(PresaleFailureTest);
ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(PresaleBatchFailureTest);

}  // namespace
}  // namespace zelvar::presale::testing

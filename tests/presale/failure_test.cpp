// A pre-sales run that fails at any statement of the counter or the point of
// sale, against every engine (a statement refused; on a server, the
// connection killed): what it wrote is whole, and the next run completes the
// work exactly as an undisturbed run does.
#include <QSet>

#include "presale_fixture.h"
#include "support/connection_faults.h"

namespace zelvar::presale::testing {
namespace {

class PresaleFailureTest : public PresaleTest {
protected:
    void SetUp() override {
        PresaleTest::SetUp();
        addClient(QStringLiteral("A0001"), QStringLiteral("Cliente A0001"));
        addClient(QStringLiteral("N0001"), QStringLiteral("Cliente Nova"));
        addProduct(QStringLiteral("CAM01"));
        addProduct(QStringLiteral("NEW1"));
        addProduct(QStringLiteral("NEW2"));
        // The orders' stamps run against their keys and documents, and the
        // items of an order share its stamp, as the back office saves them.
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

    // The counter and the point of sale as the run finds them: client A0001
    // and product CAM01 known, and a withdrawn line of a pending pre-sale.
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

    // The targets without the lines' IDs and numbers (their order may
    // differ from one run to another); the lines by their key.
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

    // What was written before the failure is whole: each header and line is
    // as the undisturbed run writes it.
    void expectWholeRows(const QStringList& expected, const std::string& where) {
        const QStringList found = outcome();
        for (const QString& row : found) {
            if (!row.contains(u'|'))
                continue;
            EXPECT_TRUE(expected.contains(row) || row.startsWith(QStringLiteral("999|")) ||
                        row.startsWith(QStringLiteral("20|")))
                << where << ": " << row.toStdString();
        }
    }

    void nextTick() {
        for (store::Connection* connection : {&db().confeccao, &db().paf, &db().paf2, &db().balcao})
            connection->closeIfLost();
    }
};

TEST_P(PresaleFailureTest, AFailureAtAnyStatementIsMadeGoodByTheNextRun) {
    const bool killing = test::traits(GetParam()).hasServerConnections;
    arrangeTargets();
    StatementLog counterStatements;
    StatementLog tillStatements;
    counterStatements.attach(counter(), StatementLog::Threads::Attaching);
    tillStatements.attach(pointOfSale(), StatementLog::Threads::Attaching);
    runPresales();
    counter().setStatementHook({});
    pointOfSale().setStatementHook({});
    const QStringList expected = outcome();
    ASSERT_EQ(lineKeys(), (QList<qint64>{501, 502, 503, 504, 505, 506}));
    const int counterCount = counterStatements.size();
    const int tillCount = tillStatements.size();
    ASSERT_GT(counterCount, 6);
    ASSERT_GT(tillCount, 2);

    test::ConnectionKiller killer;
    for (store::Connection* target : {&counter(), &pointOfSale()}) {
        const bool onCounter = target == &counter();
        const int statements = onCounter ? counterCount : tillCount;
        for (int n = 0; n < statements; ++n) {
            const std::string where =
                std::string(onCounter ? "counter" : "point of sale") + " statement " + std::to_string(n);
            SCOPED_TRACE(where);
            arrangeTargets();
            clock.set(at(10, 30, 15));
            StatementLog failing;
            if (killing) {
                killer.killBeforeStatement(failing, *target, n);
            } else {
                failing.failWhen = StatementLog::at(n);
                failing.attach(*target, StatementLog::Threads::Attaching);
            }
            EXPECT_THROW(runPresales(), store::DbError);
            target->setStatementHook({});
            nextTick();
            expectWholeRows(expected, where);
            expectDistinctLines(where);

            clock.set(at(10, 30, 45));
            runPresales();
            EXPECT_EQ(outcome(), expected) << where;
            expectDistinctLines(where);
        }
    }
}

ZELVAR_INSTANTIATE_FOR_ENGINES(PresaleFailureTest);

}  // namespace
}  // namespace zelvar::presale::testing

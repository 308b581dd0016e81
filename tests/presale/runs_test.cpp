// Runs after the first against every engine: a run reads only the orders and
// items the back office changed since the last one, and an idle run writes
// nothing.
#include "presale_fixture.h"

namespace zelvar::presale::testing {
namespace {

class PresaleRunsTest : public PresaleTest {
protected:
    // Watches what reaches the counter and the point of sale.
    struct Writes {
        StatementLog counter;
        StatementLog pointOfSale;
        int count() const {
            int writes = 0;
            for (const StatementLog* log : {&counter, &pointOfSale}) {
                for (const char* verb : {"INSERT", "UPDATE", "DELETE", "REPLACE"})
                    writes += log->count(QString::fromLatin1(verb));
            }
            return writes;
        }
        QString all() const { return (counter.statements() + pointOfSale.statements()).join(u'\n'); }
    };

    void watch(Writes& writes) {
        writes.counter.attach(counter());
        writes.pointOfSale.attach(pointOfSale());
    }
    void unwatch() {
        counter().setStatementHook({});
        pointOfSale().setStatementHook({});
    }
};

// A run after one that wrote headers, lines, a new client and a new product
// writes nothing when the back office did not change, its stamps' fractions
// of a second included.
TEST_P(PresaleRunsTest, AnUnchangedSecondRunWritesNothing) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addClient(QStringLiteral("N0001"), QStringLiteral("Nova Cliente"));
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    addProduct(QStringLiteral("NEW1"));
    addOrder(QStringLiteral("P0001"), QStringLiteral("0071"), QStringLiteral("A0001"), at(9, 1, 5));
    addItem(501, QStringLiteral("P0001"), QStringLiteral("CAM01"), 2, 12.35, at(9, 1, 5));
    addItem(502, QStringLiteral("P0001"), QStringLiteral("NEW1"), 1, 7.9, at(9, 1, 6));
    // A back office that keeps fractions of a second stamps these.
    addOrder(QStringLiteral("P0002"), QStringLiteral("0072"), QStringLiteral("N0001"),
             at(9, 2, 45).addMSecs(640));
    addItem(503, QStringLiteral("P0002"), QStringLiteral("CAM01"), 3, 4.15, at(9, 2, 45).addMSecs(640));
    runPresales();
    ASSERT_EQ(lineKeys(), (QList<qint64>{501, 502, 503}));
    const QStringList before = targetsSnapshot();

    Writes writes;
    watch(writes);
    clock.set(at(10, 31));
    runPresales();
    clock.set(at(10, 31, 30));
    runPresales();
    unwatch();

    EXPECT_EQ(writes.count(), 0) << writes.all().toStdString();
    EXPECT_EQ(targetsSnapshot(), before);
}

// Only the orders and items the back office changed are rewritten: edits
// made at the counter to the others stay. An order's own change (its value
// discount) rewrites its lines too, with their new net prices; an item's
// change rewrites its order's header, whose total it changes.
TEST_P(PresaleRunsTest, OnlyWhatTheBackOfficeChangedIsRewritten) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    addOrder(QStringLiteral("P0001"), QStringLiteral("0071"), QStringLiteral("A0001"), at(9, 1));
    addItem(501, QStringLiteral("P0001"), QStringLiteral("CAM01"), 2, 12.35, at(9, 1));
    addItem(502, QStringLiteral("P0001"), QStringLiteral("CAM01"), 1, 3.45, at(9, 1));
    addOrder(QStringLiteral("P0002"), QStringLiteral("0072"), QStringLiteral("A0001"), at(9, 2));
    addItem(503, QStringLiteral("P0002"), QStringLiteral("CAM01"), 3, 4.15, at(9, 2));
    addItem(504, QStringLiteral("P0002"), QStringLiteral("CAM01"), 1, 7.25, at(9, 2));
    runPresales();

    run(counter(), QStringLiteral("UPDATE Pre_Venda_Cabecalho SET NOME_DESTINATARIO = 'Editado no balcão' "
                                  "WHERE ID = 72"));
    run(counter(), QStringLiteral("UPDATE Pre_Venda_Detalhe SET QUANTIDADE = 9 WHERE PreVendaDorvak = 502"));
    run(counter(), QStringLiteral("UPDATE Pre_Venda_Detalhe SET QUANTIDADE = 5 WHERE PreVendaDorvak = 504"));
    changeOrder(QStringLiteral("P0001"),
                {{QStringLiteral("DescontoValor"), 2.5}, {QStringLiteral("Sincronizacao"), at(10, 35, 40)}});
    changeItem(503, {{QStringLiteral("Quantidade"), 4.0}, {QStringLiteral("Sincronizacao"), at(10, 36, 1)}});
    const QString line504 = rowText(*line(504));
    clock.set(at(10, 40));
    runPresales();

    EXPECT_NEAR(header(71)->number(QStringLiteral("VALOR")), 25.65, 1e-9);
    EXPECT_EQ(header(71)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 35, 40));
    EXPECT_NEAR(header(72)->number(QStringLiteral("VALOR")), 23.85, 1e-9);
    EXPECT_EQ(header(72)->text(QStringLiteral("NOME_DESTINATARIO")), QStringLiteral("Cliente A0001"));
    EXPECT_EQ(header(72)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 36, 1));
    EXPECT_DOUBLE_EQ(line(503)->number(QStringLiteral("QUANTIDADE")), 4.0);
    EXPECT_NEAR(line(503)->number(QStringLiteral("VALOR_TOTAL")), 16.6, 1e-9);
    EXPECT_EQ(line(503)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 36, 1));
    // 2.5 off 28.15: (24.70 - 24.70 * 2.5 / 28.15) / 2 and 3.45 - 3.45 * 2.5 / 28.15.
    EXPECT_NEAR(line(501)->number(QStringLiteral("VALOR_UNITARIO")), 11.25, 1e-9);
    EXPECT_NEAR(line(501)->number(QStringLiteral("VALOR_TOTAL")), 22.5, 1e-9);
    EXPECT_EQ(line(501)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 35, 40));
    EXPECT_NEAR(line(502)->number(QStringLiteral("VALOR_UNITARIO")), 3.14, 1e-9);
    EXPECT_DOUBLE_EQ(line(502)->number(QStringLiteral("QUANTIDADE")), 1.0);
    EXPECT_EQ(rowText(*line(504)), line504);
}

// A back-office stamp in the run's second (or a back-office clock ahead of
// this one) is written as the second before the run, so that a change made
// later in that second is read by the next run; once its second has passed,
// the copy carries the stamp itself and is not read again.
TEST_P(PresaleRunsTest, AStampInTheRunsSecondIsReadOnceMore) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    addOrder(QStringLiteral("P0001"), QStringLiteral("0081"), QStringLiteral("A0001"), at(10, 30, 15));
    addItem(501, QStringLiteral("P0001"), QStringLiteral("CAM01"), 2, 5.35, at(10, 30, 15));
    addOrder(QStringLiteral("P0002"), QStringLiteral("0082"), QStringLiteral("A0001"), at(10, 31, 2));
    addItem(502, QStringLiteral("P0002"), QStringLiteral("CAM01"), 1, 6.25, at(10, 31, 2));
    clock.set(at(10, 30, 15).addMSecs(400));
    runPresales();
    for (const qint64 id : {81, 82})
        EXPECT_EQ(header(id)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 30, 14)) << id;
    for (const qint64 key : {501, 502})
        EXPECT_EQ(line(key)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 30, 14)) << key;

    // Later in 10:30:15 the back office changes order P0001 and its item.
    changeOrder(QStringLiteral("P0001"), {{QStringLiteral("DescontoValor"), 0.5}});
    changeItem(501, {{QStringLiteral("Quantidade"), 3.0}});
    clock.set(at(10, 30, 45));
    runPresales();
    EXPECT_NEAR(header(81)->number(QStringLiteral("VALOR")), 15.55, 1e-9);
    EXPECT_EQ(header(81)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 30, 15));
    EXPECT_DOUBLE_EQ(line(501)->number(QStringLiteral("QUANTIDADE")), 3.0);
    EXPECT_EQ(line(501)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 30, 15));
    EXPECT_EQ(header(82)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 30, 44));
    EXPECT_EQ(line(502)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 30, 44));

    clock.set(at(10, 31, 30));
    runPresales();
    EXPECT_EQ(header(82)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 31, 2));
    EXPECT_EQ(line(502)->dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 31, 2));

    const QStringList settled = targetsSnapshot();
    Writes writes;
    watch(writes);
    clock.set(at(10, 32));
    runPresales();
    unwatch();
    EXPECT_EQ(writes.count(), 0) << writes.all().toStdString();
    EXPECT_EQ(targetsSnapshot(), settled);
}

// An idle run sends the same few statements whatever the number of open
// orders already written.
TEST_P(PresaleRunsTest, AnIdleRunSendsTheSameFewStatementsWhateverTheOpenOrders) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    const auto addOrders = [this](int first, int count, const QDateTime& stamp) {
        for (int i = first; i < first + count; ++i) {
            const QString chave = QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
            addOrder(chave, QString::number(100 + i), QStringLiteral("A0001"), stamp);
            addItem(500 + 2 * i, chave, QStringLiteral("CAM01"), 1, 3.15, stamp);
            addItem(501 + 2 * i, chave, QStringLiteral("CAM01"), 2, 4.85, stamp);
        }
    };
    const auto idleStatements = [this](const QDateTime& clockAt) {
        StatementLog all[4];
        store::Connection* connections[] = {&backOffice(), &pointOfSale(), &db().paf2, &counter()};
        for (int i = 0; i < 4; ++i)
            all[i].attach(*connections[i]);
        clock.set(clockAt);
        runPresales();
        int sent = 0;
        for (int i = 0; i < 4; ++i) {
            connections[i]->setStatementHook({});
            sent += all[i].size();
        }
        return sent;
    };
    addOrders(1, 2, at(9, 1));
    runPresales();
    const int few = idleStatements(at(10, 31));
    addOrders(3, 40, at(10, 35));
    clock.set(at(10, 40));
    runPresales();
    ASSERT_EQ(lines().size(), 84);

    EXPECT_EQ(idleStatements(at(10, 41)), few);
    EXPECT_LE(few, 12);
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(PresaleRunsTest);

}  // namespace
}  // namespace zelvar::presale::testing

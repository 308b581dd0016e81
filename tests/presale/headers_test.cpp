// The pre-sale headers against every engine: the first run, the document
// numbers, the rewrite of a known header, the orders out of the selection and
// the documents that cannot number a pre-sale.
#include <QRegularExpression>

#include "presale_fixture.h"

namespace zelvar::presale::testing {
namespace {

const QDateTime kIssued(QDate(2026, 3, 11), QTime(0, 0));

class PresaleHeadersTest : public PresaleTest {};

// Every open order with an item becomes a pending pre-sale numbered by the
// digits of its document, stamped with the order's own back-office stamp.
TEST_P(PresaleHeadersTest, TheFirstRunWritesEveryOpenOrderAsAPendingPreSale) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownClient(QStringLiteral("A0002"), 8);
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    addOrder(QStringLiteral("P0001"), QStringLiteral("0043"), QStringLiteral("A0001"), at(9, 5, 11),
             {{QStringLiteral("DescontoValor"), 1.15}});
    addItem(501, QStringLiteral("P0001"), QStringLiteral("CAM01"), 2, 12.35, at(9, 5, 11));
    addItem(502, QStringLiteral("P0001"), QStringLiteral("CAM01"), -3, 4.1, at(9, 5, 12));
    addOrder(QStringLiteral("P0002"), QStringLiteral("PV-0107"), QStringLiteral("A0002"), at(9, 6, 40));
    addItem(503, QStringLiteral("P0002"), QStringLiteral("CAM01"), 1, 7.45, at(9, 6, 40));
    addOrder(QStringLiteral("P0003"), QStringLiteral("S/N"), QStringLiteral("A0001"), at(8, 59, 3),
             {{QStringLiteral("DescontoValor"), QVariant()}});
    addItem(504, QStringLiteral("P0003"), QStringLiteral("CAM01"), 1.5, 3.3, at(8, 59, 3));

    runPresales();

    struct Case {
        qint64 id;
        const char* chave;
        qint64 person;
        double total;
        QDateTime stamp;
    };
    // A header carries the newest of its order's and its items' stamps.
    const Case cases[] = {{43, "P0001", 7, 35.85, at(9, 5, 12)},
                          {107, "P0002", 8, 7.45, at(9, 6, 40)},
                          {0, "P0003", 7, 4.95, at(8, 59, 3)}};
    EXPECT_EQ(count(counter(), QStringLiteral("Pre_Venda_Cabecalho")), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chave);
        const std::optional<store::Record> row = header(c.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text(QStringLiteral("PreVendaDorvak")), QString::fromLatin1(c.chave));
        EXPECT_EQ(row->integer(QStringLiteral("ID_PESSOA")), c.person);
        EXPECT_EQ(row->integer(QStringLiteral("ID_EMPRESA")), 1);
        EXPECT_EQ(row->dateTime(QStringLiteral("DATA_PV")), kIssued);
        EXPECT_EQ(row->text(QStringLiteral("SITUACAO")), QStringLiteral("P"));
        EXPECT_EQ(row->text(QStringLiteral("NOME_DESTINATARIO")),
                  QStringLiteral("Cliente A000%1").arg(c.person - 6));
        EXPECT_EQ(row->text(QStringLiteral("CPF_CNPJ_DESTINATARIO")), QStringLiteral("12345678909"));
        EXPECT_NEAR(row->number(QStringLiteral("VALOR")), c.total, 1e-9);
        EXPECT_NEAR(row->number(QStringLiteral("SUBTOTAL")), c.total, 1e-9);
        EXPECT_EQ(row->dateTime(QStringLiteral("SincronizacaoDorvak")), c.stamp);
        for (const char* empty :
             {"HORA_PV", "CCF", "DESCONTO", "ACRESCIMO", "TAXA_ACRESCIMO", "TAXA_DESCONTO"})
            EXPECT_TRUE(row->isNull(QString::fromLatin1(empty))) << empty;
    }
    EXPECT_EQ(lineKeys(), (QList<qint64>{501, 502, 503, 504}));
    EXPECT_EQ(line(502)->integer(QStringLiteral("ID_PRE_VENDA_CABECALHO")), 43);
    EXPECT_EQ(line(503)->integer(QStringLiteral("ID_PRE_VENDA_CABECALHO")), 107);
    EXPECT_EQ(line(504)->integer(QStringLiteral("ID_PRE_VENDA_CABECALHO")), 0);
}

// A known header is rewritten with the order's signed total (a value
// discount larger than the items), its client, date and name; what the
// counter owns (its situation once finalised, company, time, receipt) stays.
TEST_P(PresaleHeadersTest, ARewriteWritesTheSignedTotalAndKeepsWhatTheCounterOwns) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownClient(QStringLiteral("A0002"), 8);
    addClient(QStringLiteral("A0003"), QStringLiteral("Ótica Guaraná"),
              {{QStringLiteral("CGC"), QStringLiteral("123.456.789-09,12345")}});
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    addOrder(QStringLiteral("P0001"), QStringLiteral("0051"), QStringLiteral("A0001"), at(9, 5, 11),
             {{QStringLiteral("DescontoValor"), 10.0}});
    addItem(501, QStringLiteral("P0001"), QStringLiteral("CAM01"), 1, 4.35, at(9, 5, 11));
    addOrder(QStringLiteral("P0002"), QStringLiteral("0052"), QStringLiteral("A0002"), at(9, 7, 2),
             {{QStringLiteral("DescontoValor"), 1.0}});
    addItem(502, QStringLiteral("P0002"), QStringLiteral("CAM01"), 2, 8.15, at(9, 7, 2));
    runPresales();
    EXPECT_NEAR(header(51)->number(QStringLiteral("VALOR")), 5.65, 1e-9) << "absolute on insert";
    EXPECT_NEAR(header(51)->number(QStringLiteral("SUBTOTAL")), 5.65, 1e-9);

    // The till sells pre-sale 52; the back office then edits both orders.
    run(counter(), QStringLiteral("UPDATE Pre_Venda_Cabecalho SET SITUACAO = 'F', ID_EMPRESA = 2, "
                                  "HORA_PV = '11:02:09', CCF = 345 WHERE ID = 52"));
    changeOrder(QStringLiteral("P0001"),
                {{QStringLiteral("DescontoValor"), 10.5}, {QStringLiteral("Sincronizacao"), at(10, 40, 2)}});
    changeOrder(QStringLiteral("P0002"), {{QStringLiteral("Cliente"), QStringLiteral("A0003")},
                                          {QStringLiteral("Emissao"), at(8, 15)},
                                          {QStringLiteral("Sincronizacao"), at(10, 41, 7)}});
    clock.set(at(10, 45));
    runPresales();

    const store::Record negative = *header(51);
    EXPECT_NEAR(negative.number(QStringLiteral("VALOR")), -6.15, 1e-9) << "signed on rewrite";
    EXPECT_NEAR(negative.number(QStringLiteral("SUBTOTAL")), -6.15, 1e-9);
    EXPECT_EQ(negative.dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 40, 2));
    EXPECT_EQ(negative.text(QStringLiteral("SITUACAO")), QStringLiteral("P"));

    const store::Record sold = *header(52);
    const std::optional<store::Record> person = personOf(QStringLiteral("A0003"));
    ASSERT_TRUE(person);
    EXPECT_EQ(sold.integer(QStringLiteral("ID_PESSOA")), person->integer(QStringLiteral("ID")));
    EXPECT_EQ(sold.dateTime(QStringLiteral("DATA_PV")), QDateTime(QDate(2026, 3, 12), QTime(0, 0)));
    EXPECT_EQ(sold.text(QStringLiteral("NOME_DESTINATARIO")), QStringLiteral("Ótica Guaraná"));
    EXPECT_EQ(sold.text(QStringLiteral("CPF_CNPJ_DESTINATARIO")), QStringLiteral("12345678909,12"));
    EXPECT_NEAR(sold.number(QStringLiteral("VALOR")), 15.3, 1e-9);
    EXPECT_EQ(sold.dateTime(QStringLiteral("SincronizacaoDorvak")), at(10, 41, 7));
    EXPECT_EQ(sold.text(QStringLiteral("SITUACAO")), QStringLiteral("F"));
    EXPECT_EQ(sold.integer(QStringLiteral("ID_EMPRESA")), 2);
    EXPECT_EQ(sold.text(QStringLiteral("HORA_PV")), QStringLiteral("11:02:09"));
    EXPECT_EQ(sold.integer(QStringLiteral("CCF")), 345);
    EXPECT_EQ(sold.text(QStringLiteral("PreVendaDorvak")), QStringLiteral("P0002"));
}

// Served, cancelled and non-'T' orders and orders without a sale item are
// never selected; an order served after it was written keeps its header and
// lines as last written.
TEST_P(PresaleHeadersTest, OrdersOutOfTheSelectionAreNotWritten) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    struct Case {
        const char* chave;
        const char* documento;
        QVariantHash order;
        QVariantHash item;
    };
    const Case cases[] = {
        {"P0001", "0061", {{QStringLiteral("Atendido"), QStringLiteral("T")}}, {}},
        {"P0002", "0062", {{QStringLiteral("Cancelado"), QStringLiteral("S")}}, {}},
        {"P0003", "0063", {{QStringLiteral("ER"), QStringLiteral("F")}}, {}},
        {"P0004", "0064", {}, {{QStringLiteral("Tipo"), QStringLiteral("Entrada")}}},
        {"P0005", "0065", {}, {}},
    };
    int chave2 = 601;
    for (const Case& c : cases) {
        addOrder(QString::fromLatin1(c.chave), QString::fromLatin1(c.documento), QStringLiteral("A0001"),
                 at(9, chave2 - 600), c.order);
        addItem(chave2, QString::fromLatin1(c.chave), QStringLiteral("CAM01"), 2, 6.85, at(9, chave2 - 600),
                c.item);
        ++chave2;
    }
    runPresales();
    EXPECT_EQ(count(counter(), QStringLiteral("Pre_Venda_Cabecalho")), 1);
    ASSERT_TRUE(header(65));
    EXPECT_EQ(lineKeys(), (QList<qint64>{605}));

    const QStringList before = targetsSnapshot();
    changeOrder(QStringLiteral("P0005"), {{QStringLiteral("Atendido"), QStringLiteral("T")},
                                          {QStringLiteral("DescontoValor"), 2.0},
                                          {QStringLiteral("Sincronizacao"), at(10, 40)}});
    changeItem(605, {{QStringLiteral("Quantidade"), 5.0}, {QStringLiteral("Sincronizacao"), at(10, 40)}});
    clock.set(at(10, 45));
    runPresales();
    EXPECT_EQ(targetsSnapshot(), before);
}

// A document whose digits keep a comma, or whose number does not fit the
// header's key, cannot number a pre-sale: that order and its items are left
// out and named; the others are written.
TEST_P(PresaleHeadersTest, DocumentsThatCannotNumberAPreSaleAreLeftOutAndReported) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    addOrder(QStringLiteral("P0001"), QStringLiteral("12,5"), QStringLiteral("A0001"), at(9, 1));
    addItem(501, QStringLiteral("P0001"), QStringLiteral("CAM01"), 1, 9.45, at(9, 1));
    addOrder(QStringLiteral("P0002"), QStringLiteral("3000000000"), QStringLiteral("A0001"), at(9, 2));
    addItem(502, QStringLiteral("P0002"), QStringLiteral("CAM01"), 1, 9.45, at(9, 2));
    addOrder(QStringLiteral("P0003"), QStringLiteral("0044"), QStringLiteral("A0001"), at(9, 3));
    addItem(503, QStringLiteral("P0003"), QStringLiteral("CAM01"), 1, 9.45, at(9, 3));
    addItem(504, QStringLiteral("P0003"), QStringLiteral("CAM01"), 2, 3.15, at(9, 3));

    const QString message = runPresalesLeavingOut();

    for (const char* named : {"P0001", "12,5", "P0002", "3000000000"})
        EXPECT_TRUE(message.contains(QString::fromLatin1(named)))
            << named << " in: " << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("P0003"))) << message.toStdString();
    EXPECT_EQ(count(counter(), QStringLiteral("Pre_Venda_Cabecalho")), 1);
    ASSERT_TRUE(header(44));
    EXPECT_NEAR(header(44)->number(QStringLiteral("VALOR")), 15.75, 1e-9);
    EXPECT_EQ(lineKeys(), (QList<qint64>{503, 504}));
}

// What is left out is re-read and reported at every run until it is mended,
// then written: an order whose document is corrected (the back office
// stamps the order only) comes with its items, and an item whose quantity is
// corrected comes too, though lines of later stamps were written meanwhile.
TEST_P(PresaleHeadersTest, WhatIsLeftOutIsReportedAtEveryRunUntilMended) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    addOrder(QStringLiteral("P0001"), QStringLiteral("12,5"), QStringLiteral("A0001"), at(9, 1));
    addItem(501, QStringLiteral("P0001"), QStringLiteral("CAM01"), 1, 9.45, at(9, 1));
    addOrder(QStringLiteral("P0002"), QStringLiteral("0044"), QStringLiteral("A0001"), at(9, 3));
    addItem(502, QStringLiteral("P0002"), QStringLiteral("CAM01"), 2, 3.15, at(9, 3));
    addItem(503, QStringLiteral("P0002"), QStringLiteral("CAM01"), 0, 5.35, at(9, 2));

    for (const QDateTime& clockAt : {at(10, 30, 15), at(10, 30, 45)}) {
        SCOPED_TRACE(clockAt.toString(Qt::ISODate).toStdString());
        clock.set(clockAt);
        const QString message = runPresalesLeavingOut();
        for (const char* named : {"P0001", "12,5", "503"})
            EXPECT_TRUE(message.contains(QString::fromLatin1(named)))
                << named << " in: " << message.toStdString();
        EXPECT_EQ(lineKeys(), (QList<qint64>{502}));
    }

    changeOrder(QStringLiteral("P0001"), {{QStringLiteral("Documento"), QStringLiteral("0125")},
                                          {QStringLiteral("Sincronizacao"), at(10, 35)}});
    changeItem(503, {{QStringLiteral("Quantidade"), 1.0}, {QStringLiteral("Sincronizacao"), at(10, 35)}});
    clock.set(at(10, 40));
    EXPECT_NO_THROW(runPresales());
    ASSERT_TRUE(header(125));
    EXPECT_EQ(lineKeys(), (QList<qint64>{501, 502, 503}));
    ASSERT_TRUE(line(501));
    EXPECT_EQ(line(501)->integer(QStringLiteral("ID_PRE_VENDA_CABECALHO")), 125);
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(PresaleHeadersTest);

}  // namespace
}  // namespace zelvar::presale::testing

// The removal of withdrawn pre-sale lines against every engine.
#include "presale_fixture.h"

namespace zelvar::presale::testing {
namespace {

class PresaleRemovalTest : public PresaleTest {
protected:
    void addHeader(qint64 id, const QString& situacao) {
        insert(counter(), QStringLiteral("Pre_Venda_Cabecalho"),
               QVariantHash{{QStringLiteral("ID"), id},
                            {QStringLiteral("ID_PESSOA"), 7},
                            {QStringLiteral("ID_EMPRESA"), 1},
                            {QStringLiteral("SITUACAO"), situacao},
                            {QStringLiteral("VALOR"), 41.3},
                            {QStringLiteral("SUBTOTAL"), 41.3},
                            {QStringLiteral("SincronizacaoDorvak"), at(8)}});
    }
    void addLine(qint64 id, qint64 headerId, const QVariant& key) {
        insert(counter(), QStringLiteral("Pre_Venda_Detalhe"),
               QVariantHash{{QStringLiteral("ID"), id},
                            {QStringLiteral("ID_PRE_VENDA_CABECALHO"), headerId},
                            {QStringLiteral("ID_PRODUTO"), 10001},
                            {QStringLiteral("ITEM"), id},
                            {QStringLiteral("QUANTIDADE"), 1.0},
                            {QStringLiteral("VALOR_UNITARIO"), 5.9},
                            {QStringLiteral("VALOR_TOTAL"), 5.9},
                            {QStringLiteral("CANCELADO"), QStringLiteral("N")},
                            {QStringLiteral("PreVendaDorvak"), key},
                            {QStringLiteral("SincronizacaoDorvak"), at(8)}});
    }
    void addPdv(const QVariant& chave2) {
        insert(backOffice(), QStringLiteral("PDV"),
               QVariantHash{{QStringLiteral("Chave1"), QStringLiteral("X0009")},
                            {QStringLiteral("Chave2"), chave2},
                            {QStringLiteral("Data"), at(8, 30)},
                            {QStringLiteral("Produto"), QStringLiteral("CAM01")},
                            {QStringLiteral("Quantidade"), 1.0}});
    }

    QList<qint64> lineIds() {
        QList<qint64> ids;
        for (const store::Record& row : lines())
            ids << row.integer(QStringLiteral("ID"));
        return ids;
    }

    // Pre-sales 101 and 103 pending, 102 finalised; the back office holds the
    // movements 501 and 70501 (of an order it no longer lists), 506 (ER 'F')
    // and 507 (of a cancelled order), and 503 and 40503 in PDV.
    void arrange() {
        addHeader(101, QStringLiteral("P"));
        addHeader(102, QStringLiteral("F"));
        addHeader(103, QStringLiteral("P"));
        addLine(1, 101, 501);
        addLine(2, 101, 502);
        addLine(3, 101, 503);
        addLine(4, 101, QVariant());
        addLine(5, 102, 505);
        addLine(6, 101, 506);
        addLine(7, 101, 507);
        addLine(8, 103, 508);
        // Keys far from the others.
        addLine(9, 101, 70501);
        addLine(10, 101, 70502);
        addLine(11, 101, 40503);
        addItem(501, QStringLiteral("X0001"), QStringLiteral("CAM01"), 1, 5.9, at(8));
        addItem(506, QStringLiteral("X0006"), QStringLiteral("CAM01"), 1, 5.9, at(8),
                {{QStringLiteral("ER"), QStringLiteral("F")}});
        addOrder(QStringLiteral("X0007"), QStringLiteral("0107"), QStringLiteral("A0001"), at(8),
                 {{QStringLiteral("Cancelado"), QStringLiteral("S")}});
        addItem(507, QStringLiteral("X0007"), QStringLiteral("CAM01"), 1, 5.9, at(8));
        addItem(70501, QStringLiteral("X0001"), QStringLiteral("CAM01"), 1, 5.9, at(8));
        addPdv(503);
        addPdv(40503);
    }
};

// Lines of pending pre-sales whose item left the back office (and is not in
// PDV) go; lines without a key and lines of a finalised pre-sale stay, and
// so do the headers. A NULL key in PDV makes the removal take nothing, as
// the comparison with a set holding NULL is never true.
TEST_P(PresaleRemovalTest, WithdrawnLinesOfPendingPreSalesAreRemoved) {
    addKnownClient(QStringLiteral("A0001"), 7);
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    const struct {
        const char* name;
        bool nullInPdv;
        QList<qint64> remaining;
    } cases[] = {{"PDV without NULL", false, {1, 3, 4, 5, 7, 9, 11}},
                 {"a NULL key in PDV", true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* table : {"Pre_Venda_Detalhe", "Pre_Venda_Cabecalho"})
            run(counter(), QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
        for (const char* table : {"MovimentoPedidos", "Pedidos", "PDV"})
            run(backOffice(), QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
        arrange();
        if (c.nullInPdv)
            addPdv(QVariant());

        runPresales();

        EXPECT_EQ(lineIds(), c.remaining);
        EXPECT_EQ(count(counter(), QStringLiteral("Pre_Venda_Cabecalho")), 3);
        EXPECT_NEAR(header(101)->number(QStringLiteral("VALOR")), 41.3, 1e-9);
    }
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(PresaleRemovalTest);

}  // namespace
}  // namespace zelvar::presale::testing

// The clients of the orders against every engine.
#include "presale_fixture.h"

namespace zelvar::presale::testing {
namespace {

class PresaleClientsTest : public PresaleTest {};

// A client the counter does not know (blocked in the back office, with an
// IBGE code that is not a number) is created once, in the counter without a
// stamp and in the point of sale, under an ID free in both; its second order
// finds it. A known person without its point-of-sale row gets it.
TEST_P(PresaleClientsTest, AnUnknownClientIsCreatedInBothDatabasesOnce) {
    addKnownClient(QStringLiteral("K0001"), 5, true);
    insert(pointOfSale(), QStringLiteral("Cliente"),
           QVariantHash{{QStringLiteral("ID"), 8},
                        {QStringLiteral("ID_SITUACAO_CLIENTE"), 1},
                        {QStringLiteral("NOME"), QStringLiteral("Cliente do caixa")}});
    addClient(QStringLiteral("N0001"), QStringLiteral("Padaria Pão de Açúcar"),
              {{QStringLiteral("Bloqueio"), QStringLiteral("T")},
               {QStringLiteral("CGC"), QStringLiteral("12.345.678/0001-95,7")},
               {QStringLiteral("IBGECidade"), QStringLiteral("35A0308")},
               {QStringLiteral("Sincronizacao"), QVariant()}});
    addKnownProduct(QStringLiteral("CAM01"), 10001);
    const struct {
        const char* chave;
        const char* documento;
        const char* cliente;
    } orders[] = {{"P0001", "0091", "N0001"}, {"P0002", "0092", "K0001"}, {"P0003", "0093", "N0001"}};
    int chave2 = 501;
    for (const auto& order : orders) {
        addOrder(QString::fromLatin1(order.chave), QString::fromLatin1(order.documento),
                 QString::fromLatin1(order.cliente), at(9, chave2 - 500));
        addItem(chave2++, QString::fromLatin1(order.chave), QStringLiteral("CAM01"), 1, 6.5, at(9, 1));
    }

    runPresales();

    const std::optional<store::Record> person = personOf(QStringLiteral("N0001"));
    ASSERT_TRUE(person);
    EXPECT_EQ(person->integer(QStringLiteral("ID")), 9);
    EXPECT_TRUE(person->isNull(QStringLiteral("SincronizacaoDorvak")));
    EXPECT_EQ(person->text(QStringLiteral("NOME")), QStringLiteral("Padaria Pão de Açúcar"));
    EXPECT_EQ(person->text(QStringLiteral("CPF_CNPJ")), QStringLiteral("12345678000195,7"));
    EXPECT_EQ(person->text(QStringLiteral("CLIENTE")), QStringLiteral("S"));
    const std::optional<store::Record> till = tillClient(9);
    ASSERT_TRUE(till);
    EXPECT_EQ(till->text(QStringLiteral("RG")), QStringLiteral("N0001"));
    EXPECT_EQ(till->text(QStringLiteral("NOME")), QStringLiteral("Padaria Pão de Açúcar"));
    EXPECT_EQ(till->text(QStringLiteral("CEP")), QStringLiteral("01305100"));
    EXPECT_EQ(till->integer(QStringLiteral("CODIGO_IBGE_CIDADE")), 0);
    EXPECT_EQ(till->integer(QStringLiteral("CODIGO_IBGE_UF")), 35);
    EXPECT_EQ(till->text(QStringLiteral("cliente")), QStringLiteral("S"));

    EXPECT_EQ(count(counter(), QStringLiteral("Pessoa")), 2);
    EXPECT_EQ(count(pointOfSale(), QStringLiteral("Cliente")), 3);
    ASSERT_TRUE(tillClient(5));
    EXPECT_EQ(tillClient(5)->text(QStringLiteral("RG")), QStringLiteral("K0001"));
    for (const qint64 id : {91, 93}) {
        EXPECT_EQ(header(id)->integer(QStringLiteral("ID_PESSOA")), 9) << id;
        EXPECT_EQ(header(id)->text(QStringLiteral("CPF_CNPJ_DESTINATARIO")), QStringLiteral("12345678000195"))
            << id;
    }
    EXPECT_EQ(header(92)->integer(QStringLiteral("ID_PESSOA")), 5);
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(PresaleClientsTest);

}  // namespace
}  // namespace zelvar::presale::testing

/*
 * Writes the clients into all three databases. Every back-office client goes into Cad_Clientes.
 * The point of sale's Cliente and the counter's Pessoa get only the first mirroredClients()
 * clients plus one walk-in row. Each row is rebuilt from its index through clientAt, so an index
 * yields the same values in every table. In both Cliente and Pessoa the ID is the row index plus
 * one, so a client has the same ID in the counter and the point of sale.
 */
#include "demo/fill.h"
#include "demo/row_writer.h"

namespace zelvar::demo::fill {

namespace {

QString flag(bool value) { return value ? QStringLiteral("T") : QStringLiteral("F"); }

// Values follow the column order of the Cad_Clientes writer in clients(). An unstamped client
// writes NULL in Sincronizacao.
QVariantList backOfficeRow(const ClientSpec& c) {
    return {c.code, c.name, c.tradeName, c.email, c.type, c.taxNumber, c.stateNumber, c.cityNumber, c.contact,
            c.phone, c.fax, c.mobile, c.address, c.district, c.city, c.uf, c.postalCode, c.ibge,
            flag(c.currentAccount), flag(c.blocked), nullable(c.stamp)};
}

// Drops dots, slashes and dashes but keeps blanks: "123.456.789-01" gives "12345678901", while the
// spaced number of every 11th client keeps its blank.
QString digitsOnly(QString text) {
    text.remove(u'.').remove(u'/').remove(u'-');
    return text;
}

// The point of sale's copy; code is null for a walk-in client.
QVariantList pointOfSaleRow(const ClientSpec& c, int id, const QVariant& code) {
    // The IBGE city code goes in as a number and its first two digits as the state code, so
    // 3550308 gives 35. A client without an IBGE code writes 0 for both.
    return {id, 1, c.name, c.tradeName, c.email, digitsOnly(c.taxNumber), code, c.type, c.contact, c.address,
            c.postalCode, c.district, c.city, c.uf, c.phone, c.fax, c.mobile,
            c.ibge.isEmpty() ? 0 : c.ibge.toInt(), c.ibge.isEmpty() ? 0 : c.ibge.left(2).toInt(), QStringLiteral("S")};
}

QVariantList personRow(const ClientSpec& c, int id, const QVariant& code) {
    // CLIENTE is "S" and FORNECEDOR and COLABORADOR are "N". The back-office code goes last, in
    // ClienteDorvak.
    return {id, 1, c.name, c.tradeName, c.email, QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("N"), c.type,
            digitsOnly(c.taxNumber), c.contact, c.phone, c.fax, c.mobile, code};
}

}  // namespace

int walkInClient(const Plan& plan) {
    const int first = plan.mirroredClients();
    // With 8 clients the first candidate is 3 and is used as is. With 36 clients it is 9, whose
    // name is overlong, so client 10 is used.
    return first % 10 == 9 ? first + 1 : first;  // one whose name fits the back office's column
}

void clients(const Target& target, const Plan& plan) {
    RowWriter backOffice(target.backOffice, QStringLiteral("Cad_Clientes"),
                         {QStringLiteral("Cliente"), QStringLiteral("Nome"), QStringLiteral("Fantasia"),
                          QStringLiteral("EMail"), QStringLiteral("Tipo"), QStringLiteral("CGC"), QStringLiteral("Inscricao"),
                          QStringLiteral("DSP"), QStringLiteral("Contato"), QStringLiteral("Fone"), QStringLiteral("Fax"),
                          QStringLiteral("RefComercial1"), QStringLiteral("Endereco"), QStringLiteral("Bairro"),
                          QStringLiteral("Cidade"), QStringLiteral("UF"), QStringLiteral("CEP"), QStringLiteral("IBGECidade"),
                          QStringLiteral("CCorrente"), QStringLiteral("Bloqueio"), QStringLiteral("Sincronizacao")});
    // All scale.clients back-office rows, each built from its index.
    writeInChunks(target.backOffice, backOffice, plan.scale.clients, [&](int i) { return backOfficeRow(clientAt(plan, i)); });

    // The mirrored clients, then the walk-in client under the next ID in both.
    const int mirrored = plan.mirroredClients();
    // Rows past the mirrored ones map to the walk-in client, so the last row, number mirrored,
    // describes walkInClient(plan).
    auto clientOfRow = [&](int row) { return clientAt(plan, row < mirrored ? row : walkInClient(plan)); };
    RowWriter pointOfSale(target.pointOfSale, QStringLiteral("Cliente"),
                          {QStringLiteral("ID"), QStringLiteral("ID_SITUACAO_CLIENTE"), QStringLiteral("NOME"),
                           QStringLiteral("FANTASIA"), QStringLiteral("EMAIL"), QStringLiteral("CPF_CNPJ"), QStringLiteral("RG"),
                           QStringLiteral("TIPO_PESSOA"), QStringLiteral("CONTATO"), QStringLiteral("LOGRADOURO"),
                           QStringLiteral("CEP"), QStringLiteral("BAIRRO"), QStringLiteral("CIDADE"), QStringLiteral("UF"),
                           QStringLiteral("FONE1"), QStringLiteral("FONE2"), QStringLiteral("CELULAR"),
                           QStringLiteral("CODIGO_IBGE_CIDADE"), QStringLiteral("CODIGO_IBGE_UF"), QStringLiteral("cliente")});
    // Writes mirrored + 1 rows. With 8 clients, rows 0–2 are clients 0–2 under IDs 1–3 with their
    // codes, and row 3 is client 3 under ID 4 with a null code.
    writeInChunks(target.pointOfSale, pointOfSale, mirrored + 1, [&](int row) {
        const ClientSpec c = clientOfRow(row);
        return pointOfSaleRow(c, row + 1, row < mirrored ? QVariant(c.code) : QVariant());
    });
    RowWriter counter(target.counter, QStringLiteral("Pessoa"),
                      {QStringLiteral("ID"), QStringLiteral("ID_SITUACAO_PESSOA"), QStringLiteral("NOME"),
                       QStringLiteral("FANTASIA"), QStringLiteral("EMAIL"), QStringLiteral("CLIENTE"),
                       QStringLiteral("FORNECEDOR"), QStringLiteral("COLABORADOR"), QStringLiteral("TIPO"),
                       QStringLiteral("CPF_CNPJ"), QStringLiteral("CONTATO"), QStringLiteral("FONE1"), QStringLiteral("FONE2"),
                       QStringLiteral("CELULAR"), QStringLiteral("ClienteDorvak")});
    // Same rows and IDs as the point of sale, so Pessoa ID n is the same client as Cliente ID n.
    writeInChunks(target.counter, counter, mirrored + 1, [&](int row) {
        const ClientSpec c = clientOfRow(row);
        return personRow(c, row + 1, row < mirrored ? QVariant(c.code) : QVariant());
    });
}

}  // namespace zelvar::demo::fill

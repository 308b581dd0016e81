/*
 * Builds one back-office client row as a column-to-value hash. The row is filled with fixed sample
 * values, repeats the code in Cliente and in the Fantasia text "Loja <code>", and puts stamp in
 * Sincronizacao. The overrides are applied last.
 */
#include "support/back_office_rows.h"

namespace zelvar::test {

// With code "7" and no overrides, the row gets Cliente "7", Fantasia "Loja 7" and Sincronizacao
// set to stamp. Every other column gets the same constant on every call.
QVariantHash backOfficeClient(const QString& code, const QString& nome, const QDateTime& stamp,
                              const QVariantHash& overrides) {
    QVariantHash row{{QStringLiteral("Cliente"), code},
                     {QStringLiteral("Nome"), nome},
                     {QStringLiteral("Fantasia"), QString(QStringLiteral("Loja ") + code)},
                     {QStringLiteral("EMail"), QStringLiteral("contato@exemplo.com.br")},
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
                     {QStringLiteral("Sincronizacao"), stamp}};
    // The overrides go in after the defaults. A key that matches a default replaces it, a key the
    // defaults lack adds a column, and an empty hash leaves the row as it was built.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

}  // namespace zelvar::test

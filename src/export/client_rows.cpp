/*
 * Writes each back-office client as a Pessoa at the counter and a Cliente at the point of sale,
 * giving both rows the same new ID. The ID is taken past the larger of the two tables' largest
 * IDs. personsOf finds existing Pessoa rows by their ClienteDorvak code. completePointOfSale
 * writes only the Cliente rows missing for known persons. stampPersons marks persons with a sync
 * stamp. The simulated-insert columns kept by keepSimulatedClients let lookups see rows that were
 * only simulated.
 */
#include "export/client_rows.h"

#include <QSet>
#include <algorithm>

#include "export/staff_rows.h"
#include "export/stamps.h"
#include "store/query.h"
#include "store/transaction.h"
#include "store/value_list_query.h"

namespace zelvar::exporting {

namespace {

// The back-office columns a ClientData carries, as read by writePerson and writePointOfSale.
const QStringList kClientColumns{
    QStringLiteral("Cliente"),   QStringLiteral("Nome"),   QStringLiteral("Fantasia"),
    QStringLiteral("EMail"),     QStringLiteral("Tipo"),   QStringLiteral("CGC"),
    QStringLiteral("Inscricao"), QStringLiteral("DSP"),    QStringLiteral("Contato"),
    QStringLiteral("Fone"),      QStringLiteral("Fax"),    QStringLiteral("RefComercial1"),
    QStringLiteral("Endereco"),  QStringLiteral("Bairro"), QStringLiteral("Cidade"),
    QStringLiteral("UF"),        QStringLiteral("CEP"),    QStringLiteral("IBGECidade")};

// The CPF or CNPJ without its dots, slash and dash; a blank stays.
QString taxDigits(QString text) {
    // For example, "11.222.333/0001-44" becomes "11222333000144". Spaces and letters are kept.
    text.remove(u'.').remove(u'/').remove(u'-');
    return text;
}

// The postal code's digits: "12345-678" keeps all eight.
QString postalDigits(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

// A code made of ASCII digits as its number; anything else (empty, letters,
// blanks) as 0, so that the client's point-of-sale row is still written.
qint64 codeNumber(const QString& text) {
    // Anything but ASCII digits gives 0. For example, "123" gives 123, while "12a", " 123" and ""
    // each give 0.
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digitsOnly ? text.toLongLong() : 0;
}

}  // namespace

const QStringList& clientColumns() {
    return kClientColumns;
}

ClientRows::ClientRows(sync::StepContext& context)
    : context_(context),
      persons_(context.db.balcao, QStringLiteral("Pessoa")),
      pointOfSale_(context.db.paf, QStringLiteral("Cliente")) {}

// The column order matters. personsOf reads ClienteDorvak at index 0 and ID at index 1 of each
// simulated Pessoa, and completePointOfSale reads ID at index 0 of each simulated Cliente.
void keepSimulatedClients(store::Databases& db) {
    db.balcao.keepSimulatedInserts(QStringLiteral("Pessoa"),
                                   {QStringLiteral("ClienteDorvak"), QStringLiteral("ID")});
    db.paf.keepSimulatedInserts(QStringLiteral("Cliente"), {QStringLiteral("ID")});
}

QHash<QString, qint64> ClientRows::personsOf(const QStringList& codes) {
    QHash<QString, qint64> persons = idsHoldingExactly(context_.db.balcao, QStringLiteral("Pessoa"),
                                                       QStringLiteral("ClienteDorvak"), codes);
    const QSet<QString> wanted(codes.begin(), codes.end());
    // Adds simulated persons among the wanted codes only where no stored row was found, so a
    // stored row's ID wins.
    for (const QVariantList& simulated : context_.db.balcao.simulatedInserts(QStringLiteral("Pessoa"))) {
        const QString code = store::asText(simulated.value(0));
        if (wanted.contains(code) && !persons.contains(code))
            persons.insert(code, store::asInteger(simulated.value(1)));
    }
    return persons;
}

qint64 ClientRows::create(const ClientData& client) {
    // Requires the batch overload to return one ID per client, so first() is that client's ID.
    return create(QList<ClientData>{client}).first();
}

QList<qint64> ClientRows::create(const QList<ClientData>& clients) {
    const std::optional<qint64> persons = largestId(context_.db.balcao, QStringLiteral("Pessoa"));
    const std::optional<qint64> tillClients = largestId(context_.db.paf, QStringLiteral("Cliente"));
    // One past the larger maximum is free in both tables. For example, Pessoa up to 40 and Cliente
    // up to 52 give 53; two empty tables give 1.
    qint64 next = std::max(persons.value_or(0), tillClients.value_or(0)) + 1;
    // Both inserts of every client stay inside these transactions until the loop ends. The
    // counter's commit comes first.
    store::Transaction counter(context_.db.balcao);
    store::Transaction pointOfSale(context_.db.paf);
    QList<qint64> ids;
    for (const ClientData& client : clients) {
        writePerson(client, next);
        writePointOfSale(client, next);
        // IDs are returned in the order of the clients given.
        ids << next++;
    }
    counter.commit();
    pointOfSale.commit();
    return ids;
}

int ClientRows::completePointOfSale(const QHash<QString, qint64>& persons,
                                    const QHash<QString, ClientData>& clients) {
    QSet<qint64> present;
    // Collects which of the persons' IDs already have a Cliente row, simulated ones included, so
    // that only the gaps are written.
    store::forEachRowIn(context_.db.paf, QStringLiteral("SELECT ID FROM Cliente WHERE ID"),
                        store::variantsOf(persons.values()),
                        [&](const store::Record& row) { present.insert(row.integer(QStringLiteral("ID"))); });
    for (const QVariantList& simulated : context_.db.paf.simulatedInserts(QStringLiteral("Cliente")))
        present.insert(store::asInteger(simulated.value(0)));
    int written = 0;
    for (auto it = persons.constBegin(); it != persons.constEnd(); ++it) {
        if (present.contains(it.value()))
            continue;
        // Each missing client is committed on its own, and the count returned covers only those
        // written.
        store::Transaction pointOfSale(context_.db.paf);
        writePointOfSale(clients.value(it.key()), it.value());
        pointOfSale.commit();
        ++written;
    }
    return written;
}

void ClientRows::stampPersons(const QList<qint64>& ids, const QDateTime& stamp) {
    for (const qint64 id : ids) {
        // The stamp is bound in the form the counter's connection expects, one update per ID.
        persons_.update({{QStringLiteral("SincronizacaoDorvak"), stampBinding(context_.db.balcao, stamp)}},
                        {{QStringLiteral("ID"), id}});
    }
}

void ClientRows::writePerson(const ClientData& c, qint64 id) {
    // ClienteDorvak keeps the back-office code, which personsOf later uses to find this row.
    insertWithId(persons_, {{QStringLiteral("ID"), id},
                            {QStringLiteral("ID_SITUACAO_PESSOA"), 1},
                            {QStringLiteral("NOME"), c[QStringLiteral("Nome")]},
                            {QStringLiteral("FANTASIA"), c[QStringLiteral("Fantasia")]},
                            {QStringLiteral("EMAIL"), c[QStringLiteral("EMail")]},
                            {QStringLiteral("CLIENTE"), QStringLiteral("S")},
                            {QStringLiteral("FORNECEDOR"), QStringLiteral("N")},
                            {QStringLiteral("COLABORADOR"), QStringLiteral("N")},
                            {QStringLiteral("TIPO"), c[QStringLiteral("Tipo")]},
                            {QStringLiteral("CPF_CNPJ"), taxDigits(c[QStringLiteral("CGC")])},
                            {QStringLiteral("INSCRICAO_ESTADUAL"), c[QStringLiteral("Inscricao")]},
                            {QStringLiteral("INSCRICAO_MUNICIPAL"), c[QStringLiteral("DSP")]},
                            {QStringLiteral("CONTATO"), c[QStringLiteral("Contato")]},
                            {QStringLiteral("FONE1"), c[QStringLiteral("Fone")]},
                            {QStringLiteral("FONE2"), c[QStringLiteral("Fax")]},
                            {QStringLiteral("CELULAR"), c[QStringLiteral("RefComercial1")]},
                            {QStringLiteral("ClienteDorvak"), c[QStringLiteral("Cliente")]}});
    context_.report.inserted(sync::tableIn(persons_.connection(), persons_.info().name()));
}

void ClientRows::writePointOfSale(const ClientData& c, qint64 id) {
    const QString ibge = c[QStringLiteral("IBGECidade")];
    // The point-of-sale row keeps the back-office code in RG.
    insertWithId(pointOfSale_, {{QStringLiteral("ID"), id},
                                {QStringLiteral("ID_SITUACAO_CLIENTE"), 1},
                                {QStringLiteral("RG"), c[QStringLiteral("Cliente")]},
                                {QStringLiteral("NOME"), c[QStringLiteral("Nome")]},
                                {QStringLiteral("FANTASIA"), c[QStringLiteral("Fantasia")]},
                                {QStringLiteral("EMAIL"), c[QStringLiteral("EMail")]},
                                {QStringLiteral("cliente"), QStringLiteral("S")},
                                {QStringLiteral("TIPO_PESSOA"), c[QStringLiteral("Tipo")]},
                                {QStringLiteral("CPF_CNPJ"), taxDigits(c[QStringLiteral("CGC")])},
                                {QStringLiteral("INSCRICAO_ESTADUAL"), c[QStringLiteral("Inscricao")]},
                                {QStringLiteral("INSCRICAO_MUNICIPAL"), c[QStringLiteral("DSP")]},
                                {QStringLiteral("CONTATO"), c[QStringLiteral("Contato")]},
                                {QStringLiteral("LOGRADOURO"), c[QStringLiteral("Endereco")]},
                                {QStringLiteral("CEP"), postalDigits(c[QStringLiteral("CEP")])},
                                {QStringLiteral("BAIRRO"), c[QStringLiteral("Bairro")]},
                                {QStringLiteral("CIDADE"), c[QStringLiteral("Cidade")]},
                                {QStringLiteral("UF"), c[QStringLiteral("UF")]},
                                {QStringLiteral("CODIGO_IBGE_CIDADE"), codeNumber(ibge)},
                                {QStringLiteral("CODIGO_IBGE_UF"), codeNumber(ibge.left(2))},
                                {QStringLiteral("FONE1"), c[QStringLiteral("Fone")]},
                                {QStringLiteral("FONE2"), c[QStringLiteral("Fax")]},
                                {QStringLiteral("CELULAR"), c[QStringLiteral("RefComercial1")]}});
    context_.report.inserted(sync::tableIn(pointOfSale_.connection(), pointOfSale_.info().name()));
}

}  // namespace zelvar::exporting

#include "export/clients_export.h"

#include <QList>
#include <algorithm>
#include <optional>

#include "export/staff_rows.h"
#include "export/stamps.h"
#include "store/dates.h"
#include "store/query.h"
#include "store/table.h"
#include "store/transaction.h"

namespace zelvar::exporting {

namespace {

const QString kStampSql =
    QStringLiteral("UPDATE Cad_Clientes SET Sincronizacao = :Agora WHERE Sincronizacao IS NULL");

const QString kHighWaterSql = QStringLiteral("SELECT MAX(SincronizacaoDorvak) DataMaxima FROM Pessoa");

const QString kClientsSql = QStringLiteral(
    "SELECT * \n"
    "FROM Cad_Clientes\n"
    "WHERE CCorrente = 'F'\n"
    "  AND Bloqueio = 'F'\n"
    "  AND Sincronizacao > :SincronizacaoMaxima\n"
    "  AND Cliente IS NOT NULL");

const QString kPersonByCodeSql = QStringLiteral("SELECT ID FROM Pessoa WHERE ClienteDorvak = :Cliente");

// The back-office columns the step copies, by their names.
const QStringList kSourceColumns{
    QStringLiteral("Cliente"),   QStringLiteral("Nome"),   QStringLiteral("Fantasia"),
    QStringLiteral("EMail"),     QStringLiteral("Tipo"),   QStringLiteral("CGC"),
    QStringLiteral("Inscricao"), QStringLiteral("DSP"),    QStringLiteral("Contato"),
    QStringLiteral("Fone"),      QStringLiteral("Fax"),    QStringLiteral("RefComercial1"),
    QStringLiteral("Endereco"),  QStringLiteral("Bairro"), QStringLiteral("Cidade"),
    QStringLiteral("UF"),        QStringLiteral("CEP"),    QStringLiteral("IBGECidade")};

using Client = QHash<QString, QString>;

// The CPF or CNPJ without its dots, slash and dash; a blank stays.
QString taxDigits(QString text) {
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
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digitsOnly ? text.toLongLong() : 0;
}

QList<Client> changedClients(store::Connection& backOffice, const QDateTime& highWater) {
    store::Query query(backOffice, kClientsSql);
    query.bind(QStringLiteral("SincronizacaoMaxima"), stampBinding(backOffice, highWater));
    query.exec();
    QList<Client> clients;
    while (query.next()) {
        Client client;
        for (const QString& column : kSourceColumns)
            client.insert(column, query.text(column));
        clients.append(client);
    }
    return clients;
}

QDateTime highWaterMark(store::Connection& counter) {
    store::Query query(counter, kHighWaterSql);
    query.exec();
    const QDateTime mark =
        query.next() ? fullStampOf(query.value(QStringLiteral("DataMaxima"))) : QDateTime();
    return mark.isValid() ? mark : store::dates::zeroDate();
}

class ClientWriter {
public:
    explicit ClientWriter(sync::StepContext& context)
        : context_(context),
          persons_(context.db.balcao, QStringLiteral("Pessoa")),
          pointOfSale_(context.db.paf, QStringLiteral("Cliente")) {}

    // The person's ID of the code, when the counter knows it.
    std::optional<qint64> personOf(const QString& code) {
        store::Query query(context_.db.balcao, kPersonByCodeSql);
        query.bind(QStringLiteral("Cliente"), code);
        query.exec();
        while (query.next()) {
            if (!query.isNull(QStringLiteral("ID")))
                return query.integer(QStringLiteral("ID"));
        }
        return std::nullopt;
    }

    // A new client: its person and its point-of-sale row under an ID free
    // in both tables.
    qint64 create(const Client& client) {
        const std::optional<qint64> persons = largestId(context_.db.balcao, QStringLiteral("Pessoa"));
        const std::optional<qint64> clients = largestId(context_.db.paf, QStringLiteral("Cliente"));
        const qint64 id = std::max(persons.value_or(0), clients.value_or(0)) + 1;
        store::Transaction counter(context_.db.balcao);
        store::Transaction pointOfSale(context_.db.paf);
        writePerson(client, id);
        writePointOfSale(client, id);
        counter.commit();
        pointOfSale.commit();
        return id;
    }

    // Writes the point-of-sale row of a known person when it is missing;
    // whether it did.
    bool completePointOfSale(const Client& client, qint64 id) {
        if (pointOfSale_.locate(QStringLiteral("ID"), id))
            return false;
        store::Transaction pointOfSale(context_.db.paf);
        writePointOfSale(client, id);
        pointOfSale.commit();
        return true;
    }

    // Gives the persons created by the run the run's stamp.
    void stampPersons(const QList<qint64>& ids, const QDateTime& stamp) {
        for (const qint64 id : ids) {
            persons_.update(
                {{QStringLiteral("SincronizacaoDorvak"), stampBinding(context_.db.balcao, stamp)}},
                {{QStringLiteral("ID"), id}});
        }
    }

private:
    void writePerson(const Client& c, qint64 id) {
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

    void writePointOfSale(const Client& c, qint64 id) {
        const QString ibge = c[QStringLiteral("IBGECidade")];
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

    sync::StepContext& context_;
    store::Table persons_;
    store::Table pointOfSale_;
};

}  // namespace

void ClientsExport::run(sync::StepContext& context) {
    const QDateTime stamp = secondBeforeRun(context.clock.now());
    stampUnstampedRows(context, QStringLiteral("Cad_Clientes"), kStampSql, stamp);

    const QList<Client> clients = changedClients(context.db.confeccao, highWaterMark(context.db.balcao));
    context.report.read(sync::tableIn(context.db.confeccao, QStringLiteral("Cad_Clientes")), clients.size());
    ClientWriter writer(context);
    QList<qint64> created;
    int completed = 0;
    for (const Client& client : clients) {
        const std::optional<qint64> known = writer.personOf(client[QStringLiteral("Cliente")]);
        if (!known)
            created.append(writer.create(client));
        else if (writer.completePointOfSale(client, *known))
            ++completed;
    }
    writer.stampPersons(created, stamp);
    if (created.isEmpty() && completed == 0)
        context.note(QStringLiteral("clientes em dia"));
    else
        context.note(QStringLiteral("%1 clientes copiados").arg(created.size() + completed));
}

}  // namespace zelvar::exporting

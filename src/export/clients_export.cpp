/*
 * Copies back-office clients changed since the counter's latest person stamp into the counter and
 * the point of sale. run stamps unstamped Cad_Clientes rows, takes the high-water mark from
 * Pessoa, and selects the changed active clients in code order. One ClientRows writer then
 * completes the point-of-sale rows of persons already known and creates the rest. Created persons
 * take the run's stamp only after every creation, and the stamping refusal is passed on only after
 * every write.
 */
#include "export/clients_export.h"

#include <QList>
#include <algorithm>
#include <optional>

#include "export/client_rows.h"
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

// In code order, so that new clients are numbered alike on every engine.
QString clientsSql(const store::Connection& backOffice) {
    return QStringLiteral(
               "SELECT * \n"
               "FROM Cad_Clientes\n"
               "WHERE CCorrente = 'F'\n"
               "  AND Bloqueio = 'F'\n"
               "  AND %1\n"
               "  AND Cliente IS NOT NULL\n"
               "ORDER BY Cliente")
        .arg(changedSince(backOffice, QStringLiteral("Cad_Clientes"), QStringLiteral("SincronizacaoMaxima")));
}

// Each row keeps only the columns of clientColumns(), read as text.
QList<ClientData> changedClients(store::Connection& backOffice, const QDateTime& highWater) {
    store::Query query(backOffice, clientsSql(backOffice));
    query.bind(QStringLiteral("SincronizacaoMaxima"), stampBinding(backOffice, highWater));
    query.exec();
    QList<ClientData> clients;
    while (query.next()) {
        ClientData client;
        for (const QString& column : clientColumns())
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
    // With no stamped person, MAX yields NULL and the mark falls to the zero date, so every active
    // client is read.
    return mark.isValid() ? mark : store::dates::zeroDate();
}

}  // namespace

void ClientsExport::run(sync::StepContext& context) {
    const store::ConnectionUse backOffice(context.db.confeccao);  // one session for the step
    // One second before the run, so a back-office edit later in the run's own second still stamps
    // later than the persons and is copied again next run.
    const QDateTime stamp = secondBeforeRun(context.clock.now());
    const QString refusal = stampUnstampedRows(context, QStringLiteral("Cad_Clientes"), kStampSql, stamp);

    const QList<ClientData> clients = changedClients(context.db.confeccao, highWaterMark(context.db.balcao));
    context.report.read(sync::tableIn(context.db.confeccao, QStringLiteral("Cad_Clientes")), clients.size());
    ClientRows writer(context);
    QStringList codes;
    QHash<QString, ClientData> byCode;
    for (const ClientData& client : clients) {
        codes << client[QStringLiteral("Cliente")];
        byCode.insert(codes.last(), client);
    }
    const QHash<QString, qint64> known = writer.personsOf(codes);
    // Known persons only get a missing point-of-sale row; they are never rewritten.
    const int completed = writer.completePointOfSale(known, byCode);
    QList<qint64> created;
    for (const ClientData& client : clients) {
        if (!known.contains(client[QStringLiteral("Cliente")]))
            created.append(writer.create(client));
    }
    // Stamped last: a run failing part-way leaves the high-water mark as it was, and the next run
    // finds the already written persons as known.
    writer.stampPersons(created, stamp);
    if (created.isEmpty() && completed == 0)
        context.note(QStringLiteral("clientes em dia"));
    else
        context.note(QStringLiteral("%1 clientes copiados").arg(created.size() + completed));
    // After all writes, so clients are copied even when the back office refused its stamps.
    failIfStampsRefused(context.db.confeccao, QStringLiteral("Cad_Clientes"), refusal);
}

}  // namespace zelvar::exporting

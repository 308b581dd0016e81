#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "store/table.h"
#include "sync/step.h"

namespace zelvar::exporting {

// A back-office client as the copies read it: its columns by their
// back-office names (clientColumns()).
using ClientData = QHash<QString, QString>;

// The back-office columns a client's copy is made of.
const QStringList& clientColumns();

// A client's two copies: the counter's person (Pessoa, found by its code in
// ClienteDorvak) and the point of sale's client (Cliente, the code in RG),
// under one ID.
// In a dry run, the clients the clients step would create are not in the
// counter and the point of sale when the pre-sales step looks for them. Asks
// both to keep them while their writes are simulated: ClientRows then finds
// them as the real run would.
void keepSimulatedClients(store::Databases& db);

class ClientRows {
public:
    explicit ClientRows(sync::StepContext& context);

    // The persons of the codes the counter knows (each code compared exactly;
    // the smallest ID when several persons hold it), by code.
    QHash<QString, qint64> personsOf(const QStringList& codes);
    // A new client: its person and its point-of-sale row under an ID free in
    // both tables. Both are written before the counter's commit, then the
    // point of sale's: a failure between the two commits leaves a person
    // without its point-of-sale row, which completePointOfSale() mends. The
    // person carries no stamp.
    qint64 create(const ClientData& client);
    // New clients as create() makes one, all in one transaction on each
    // side, under consecutive IDs in the order given.
    QList<qint64> create(const QList<ClientData>& clients);
    // Writes the point-of-sale rows that known persons lack (persons: by code;
    // clients: the data of each code), one look-up for all. Returns the rows
    // written.
    int completePointOfSale(const QHash<QString, qint64>& persons, const QHash<QString, ClientData>& clients);
    // Gives persons the stamp.
    void stampPersons(const QList<qint64>& ids, const QDateTime& stamp);

private:
    void writePerson(const ClientData& client, qint64 id);
    void writePointOfSale(const ClientData& client, qint64 id);

    sync::StepContext& context_;
    store::Table persons_;
    store::Table pointOfSale_;
};

}  // namespace zelvar::exporting

/*
 * Checks that every active back-office client reached the counter and the point of sale. Codes
 * from Cad_Clientes are mapped to counter person IDs through ClienteDorvak. Each ID is then looked
 * up among the till's Cliente IDs. A client missing at the counter is reported once under that
 * kind and is not checked at the till.
 */
#include "audit/client_audit.h"

#include <QHash>
#include <QSet>

#include "export/staff_rows.h"
#include "store/positional_statement.h"
#include "store/record.h"

namespace zelvar::audit {

namespace {

const QString kClientsSql = QStringLiteral(
    "SELECT Cliente FROM Cad_Clientes\n"
    "WHERE CCorrente = 'F'\n"
    "  AND Bloqueio = 'F'\n"
    "  AND Cliente IS NOT NULL\n"
    "ORDER BY Cliente");

QSet<qint64> pointOfSaleClients(store::Connection& pointOfSale) {
    // Reads every till client ID into a set, so each per-client check is a hash lookup.
    store::PositionalStatement rows(pointOfSale, QStringLiteral("SELECT ID FROM Cliente"));
    rows.exec();
    QSet<qint64> ids;
    while (rows.next())
        ids.insert(store::asInteger(rows.value(0)));
    return ids;
}

}  // namespace

void auditClients(store::Databases& db, AreaFindings& findings) {
    QStringList clients;
    store::PositionalStatement rows(db.confeccao, kClientsSql);
    rows.exec();
    while (rows.next())
        clients << rows.value(0).toString();
    // The persons as the clients and pre-sales steps find them.
    const QHash<QString, qint64> persons = exporting::idsHoldingExactly(
        db.balcao, QStringLiteral("Pessoa"), QStringLiteral("ClienteDorvak"), clients);
    const QSet<qint64> tillClients = pointOfSaleClients(db.paf);
    // Clients come in the query's ORDER BY Cliente order, so the kept examples are the lowest
    // codes.
    for (const QString& code : std::as_const(clients)) {
        const auto person = persons.constFind(code);
        if (person == persons.constEnd())
            findings.add(QStringLiteral("cliente ausente no balcão"), code);
        else if (!tillClients.contains(*person))
            findings.add(QStringLiteral("cliente ausente no PAF"),
                         QStringLiteral("%1 (ID %2)").arg(code).arg(*person));
    }
}

}  // namespace zelvar::audit

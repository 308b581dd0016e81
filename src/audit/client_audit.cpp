#include "audit/client_audit.h"

#include <QHash>
#include <QSet>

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

// The counter's persons by back-office client code (the first ID of each).
QHash<QString, qint64> personsByClient(store::Connection& counter) {
    store::PositionalStatement rows(
        counter,
        QStringLiteral("SELECT ClienteDorvak, ID FROM Pessoa WHERE ClienteDorvak IS NOT NULL ORDER BY ID"));
    rows.exec();
    QHash<QString, qint64> persons;
    while (rows.next()) {
        const QString code = rows.value(0).toString();
        if (!persons.contains(code))
            persons.insert(code, store::asInteger(rows.value(1)));
    }
    return persons;
}

QSet<qint64> pointOfSaleClients(store::Connection& pointOfSale) {
    store::PositionalStatement rows(pointOfSale, QStringLiteral("SELECT ID FROM Cliente"));
    rows.exec();
    QSet<qint64> ids;
    while (rows.next())
        ids.insert(store::asInteger(rows.value(0)));
    return ids;
}

}  // namespace

void auditClients(store::Databases& db, AreaFindings& findings) {
    const QHash<QString, qint64> persons = personsByClient(db.balcao);
    const QSet<qint64> tillClients = pointOfSaleClients(db.paf);
    store::PositionalStatement clients(db.confeccao, kClientsSql);
    clients.exec();
    while (clients.next()) {
        const QString code = clients.value(0).toString();
        const auto person = persons.constFind(code);
        if (person == persons.constEnd())
            findings.add(QStringLiteral("cliente ausente no balcão"), code);
        else if (!tillClients.contains(*person))
            findings.add(QStringLiteral("cliente ausente no PAF"),
                         QStringLiteral("%1 (ID %2)").arg(code).arg(*person));
    }
}

}  // namespace zelvar::audit

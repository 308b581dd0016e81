#include "presale/withdrawn_items.h"

#include <QList>
#include <QSet>
#include <algorithm>

#include "store/positional_statement.h"
#include "store/query.h"
#include "store/transaction.h"

namespace zelvar::presale {

namespace {

const QString kPendingLinesSql = QStringLiteral(
    "SELECT ID, PreVendaDorvak FROM Pre_Venda_Detalhe\n"
    "WHERE Id_Pre_Venda_Cabecalho IN (SELECT ID FROM Pre_Venda_Cabecalho WHERE Situacao = 'P')\n"
    "  AND PreVendaDorvak IS NOT NULL");

// The back office's keys, each table asked only about the keys' ranges.
struct KeySource {
    QString table;
    QString keysSql;   // the keys in [:De, :Ate]
    QString nullsSql;  // how many keys are NULL
};

const KeySource kMovements{
    QStringLiteral("MovimentoPedidos"),
    QStringLiteral("SELECT Chave2 FROM MovimentoPedidos WHERE ER = 'T' AND Chave2 BETWEEN :De AND :Ate"),
    QStringLiteral("SELECT COUNT(*) Nulos FROM MovimentoPedidos WHERE ER = 'T' AND Chave2 IS NULL")};

const KeySource kSoldAtTill{QStringLiteral("PDV"),
                            QStringLiteral("SELECT Chave2 FROM PDV WHERE Chave2 BETWEEN :De AND :Ate"),
                            QStringLiteral("SELECT COUNT(*) Nulos FROM PDV WHERE Chave2 IS NULL")};

// Keys further apart than this are asked in separate ranges, so that a few
// old pending lines never make a run read the keys of every order between.
constexpr qint64 kLargestGap = 1000;

struct PendingLine {
    qint64 id;
    qint64 key;
};

QList<PendingLine> pendingLines(store::Connection& counter) {
    store::PositionalStatement query(counter, kPendingLinesSql);
    query.exec();
    const int id = query.requiredColumn(QStringLiteral("ID"));
    const int key = query.requiredColumn(QStringLiteral("PreVendaDorvak"));
    QList<PendingLine> lines;
    while (query.next())
        lines.append({store::asInteger(query.value(id)), store::asInteger(query.value(key))});
    return lines;
}

// The keys, sorted, as ranges without a gap wider than kLargestGap.
QList<std::pair<qint64, qint64>> rangesOf(QList<qint64> keys) {
    std::sort(keys.begin(), keys.end());
    QList<std::pair<qint64, qint64>> ranges;
    for (const qint64 key : keys) {
        if (!ranges.isEmpty() && key - ranges.last().second <= kLargestGap)
            ranges.last().second = key;
        else
            ranges.append({key, key});
    }
    return ranges;
}

bool holdsNullKey(store::Connection& backOffice, const KeySource& source) {
    store::Query query(backOffice, source.nullsSql);
    query.exec();
    return query.next() && query.integer(QStringLiteral("Nulos")) > 0;
}

// The keys among the ranges that the back-office table holds.
QSet<qint64> keysHeld(store::Connection& backOffice, const KeySource& source,
                      const QList<std::pair<qint64, qint64>>& ranges) {
    QSet<qint64> held;
    store::PositionalStatement query(backOffice, source.keysSql);
    const QList<int> from = query.positions(QStringLiteral("De"));
    const QList<int> to = query.positions(QStringLiteral("Ate"));
    for (const auto& [first, last] : ranges) {
        query.bind(from, first);
        query.bind(to, last);
        query.exec();
        while (query.next())
            held.insert(store::asInteger(query.value(0)));
    }
    return held;
}

}  // namespace

int removeWithdrawnItems(sync::StepContext& context) {
    const QList<PendingLine> lines = pendingLines(context.db.balcao);
    if (lines.isEmpty())
        return 0;
    store::Connection& backOffice = context.db.confeccao;
    if (holdsNullKey(backOffice, kMovements) || holdsNullKey(backOffice, kSoldAtTill))
        return 0;
    QList<qint64> keys;
    for (const PendingLine& line : lines)
        keys << line.key;
    const auto ranges = rangesOf(keys);
    const QSet<qint64> kept =
        keysHeld(backOffice, kMovements, ranges) + keysHeld(backOffice, kSoldAtTill, ranges);

    QList<qint64> withdrawn;
    for (const PendingLine& line : lines) {
        if (!kept.contains(line.key))
            withdrawn << line.id;
    }
    if (withdrawn.isEmpty())
        return 0;

    store::Transaction transaction(context.db.balcao);
    store::Query remove(context.db.balcao, QStringLiteral("DELETE FROM Pre_Venda_Detalhe WHERE ID = :ID"));
    for (const qint64 id : withdrawn)
        remove.bind(QStringLiteral("ID"), id).exec();
    transaction.commit();
    context.report.deleted(sync::tableIn(context.db.balcao, QStringLiteral("Pre_Venda_Detalhe")),
                           withdrawn.size());
    return static_cast<int>(withdrawn.size());
}

}  // namespace zelvar::presale

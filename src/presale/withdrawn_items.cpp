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

// The back office's keys in [:De, :Ate], and its NULL keys wherever they
// are: each table is asked only about the ranges of the pending keys.
const QString kMovementKeysSql = QStringLiteral(
    "SELECT Chave2 FROM MovimentoPedidos WHERE ER = 'T' AND (Chave2 BETWEEN :De AND :Ate OR Chave2 IS NULL)");
const QString kSoldAtTillKeysSql =
    QStringLiteral("SELECT Chave2 FROM PDV WHERE Chave2 BETWEEN :De AND :Ate OR Chave2 IS NULL");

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

// The keys of a back-office table within the ranges.
struct HeldKeys {
    QSet<qint64> keys;
    bool holdsNull = false;  // the table holds a NULL key: NOT IN is never true
};

HeldKeys keysHeld(store::Connection& backOffice, const QString& sql,
                  const QList<std::pair<qint64, qint64>>& ranges) {
    HeldKeys held;
    store::PositionalStatement query(backOffice, sql);
    const QList<int> from = query.positions(QStringLiteral("De"));
    const QList<int> to = query.positions(QStringLiteral("Ate"));
    for (const auto& [first, last] : ranges) {
        query.bind(from, first);
        query.bind(to, last);
        query.exec();
        while (query.next()) {
            const QVariant key = query.value(0);
            if (key.isNull())
                held.holdsNull = true;
            else
                held.keys.insert(store::asInteger(key));
        }
    }
    return held;
}

}  // namespace

int removeWithdrawnItems(sync::StepContext& context) {
    const QList<PendingLine> lines = pendingLines(context.db.balcao);
    if (lines.isEmpty())
        return 0;
    QList<qint64> keys;
    for (const PendingLine& line : lines)
        keys << line.key;
    const auto ranges = rangesOf(keys);
    const HeldKeys movements = keysHeld(context.db.confeccao, kMovementKeysSql, ranges);
    const HeldKeys soldAtTill = keysHeld(context.db.confeccao, kSoldAtTillKeysSql, ranges);
    if (movements.holdsNull || soldAtTill.holdsNull)
        return 0;
    const QSet<qint64> kept = movements.keys + soldAtTill.keys;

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

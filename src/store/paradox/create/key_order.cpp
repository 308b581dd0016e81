/*
 * Sorts a list of indices, not the records themselves, by each record's first keySize bytes
 * compared as unsigned bytes. It then rejects any two equal keys and rebuilds the record list in
 * the sorted order.
 */
#include "store/paradox/create/key_order.h"

#include <algorithm>
#include <numeric>

#include "store/paradox/create/table_writer.h"

namespace zelvar::store::paradox::create {

void sortByKey(QList<QByteArray>& records, int keySize, const QString& tableName) {
    QList<qsizetype> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    const auto key = [&](qsizetype i) { return QByteArrayView(records[i]).first(keySize); };
    // The sort is stable, so ties keep their input order. The cast to unsigned makes bytes above
    // 0x7F sort after lower bytes.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return std::lexicographical_compare(
            key(a).begin(), key(a).end(), key(b).begin(), key(b).end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    // After sorting, equal keys sit next to each other, so one pass finds a duplicate; the first
    // pair found is reported.
    for (qsizetype i = 1; i < order.size(); ++i)
        if (key(order[i - 1]) == key(order[i]))
            throw WriteError(QStringLiteral("tabela %1: as linhas %2 e %3 têm a mesma chave")
                                 .arg(tableName)
                                 .arg(std::min(order[i - 1], order[i]) + 1)
                                 .arg(std::max(order[i - 1], order[i]) + 1));
    QList<QByteArray> sorted;
    sorted.reserve(records.size());
    for (const qsizetype i : order)
        sorted.append(records[i]);
    records = std::move(sorted);
}

}  // namespace zelvar::store::paradox::create

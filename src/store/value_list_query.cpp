/*
 * Runs an IN query over any number of values in batches of one fixed shape, binding each batch to
 * one prepared Query.
 */
#include "store/value_list_query.h"

#include <QStringList>
#include <algorithm>

#include "store/query.h"

namespace zelvar::store {

namespace {

constexpr qsizetype kValuesPerStatement = 500;

}  // namespace

void forEachRowIn(Connection& connection, const QString& head, const QVariantList& values,
                  const std::function<void(const Record&)>& visit, const QString& tail) {
    if (values.isEmpty())
        return;
    // Fewer values than the cap give that many markers: 3 values give :k0 to :k2.
    const qsizetype size = std::min(kValuesPerStatement, values.size());
    QStringList markers;
    for (qsizetype i = 0; i < size; ++i)
        markers << QStringLiteral(":k%1").arg(i);
    Query query(connection,
                head + QStringLiteral(" IN (") + markers.join(QStringLiteral(", ")) + u')' + tail);
    for (qsizetype start = 0; start < values.size(); start += size) {
        const qsizetype end = std::min(values.size(), start + size);
        for (qsizetype i = 0; i < size; ++i)
            query.bind(QStringLiteral("k%1").arg(i), values.at(std::min(start + i, end - 1)));
        query.exec();
        while (query.next())
            visit(query.record());
    }
}

}  // namespace zelvar::store

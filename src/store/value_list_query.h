#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

#include "store/connection.h"
#include "store/record.h"

namespace zelvar::store {

// Runs "head IN (:k0, :k1, ...) tail" for the values, a few hundred per
// statement, and visits every row of every statement. All statements have
// one shape (the last repeats its last value), so the engine prepares it
// once. Nothing runs for no values. Throws DbError.
// The values as a list for forEachRowIn().
template <class Container>
QVariantList variantsOf(const Container& values) {
    QVariantList list;
    list.reserve(values.size());
    for (const auto& value : values)
        list << QVariant::fromValue(value);
    return list;
}

void forEachRowIn(Connection& connection, const QString& head, const QVariantList& values,
                  const std::function<void(const Record&)>& visit, const QString& tail = {});

}  // namespace zelvar::store

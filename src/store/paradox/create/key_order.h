#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zelvar::store::paradox::create {

// Puts the records of a keyed table in key order. The key is the records'
// first keySize bytes: numbers, dates and times are stored so that their
// bytes sort as the values do, and alpha keys (in the "ascii" order) sort
// byte-wise, NUL-padded, as the engine sorts them. Throws WriteError naming
// both rows (counted from 1 in the given order) when two records share a key.
void sortByKey(QList<QByteArray>& records, int keySize, const QString& tableName);

}  // namespace zelvar::store::paradox::create

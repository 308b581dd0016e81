#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "store/connection.h"

namespace zelvar::sales {

// The next key after a stored one, as the key counter makes it: "000001" after
// a null key; otherwise the stored key's integer plus one, zero-filled to the
// stored key's length ("000041" gives "000042", "41" gives "42"). Throws
// store::DbError(Data) when the stored key is not made of decimal digits, and
// when the next key would pass 999999: a key longer than the six characters of
// the key columns would be cut and reused.
QString nextKey(const QVariant& stored);

// The back-office key counter Numeracao: its first row in order of Chave holds
// the last key handed out. Keys are taken in memory and written back by
// store(), inside the caller's transaction, so that a rolled-back transaction
// gives its keys back.
class KeyCounter {
public:
    // Reads the stored key, locking the counter until the caller's
    // transaction ends: create it first thing in the transaction. Throws
    // store::DbError.
    explicit KeyCounter(store::Connection& backOffice);

    // The next key; nothing is written yet. Throws as nextKey().
    QString take();
    // Writes the last key taken into the first row (a new row when the table
    // has none). Throws store::DbError(Data) when the row changed since it was
    // read, so that two writers never hand out the same key.
    void store();

private:
    store::Connection& backOffice_;
    bool hasRow_ = false;
    QVariant read_;  // the key as read
    QVariant last_;  // the last key taken, or the key as read
};

}  // namespace zelvar::sales

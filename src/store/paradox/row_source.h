#pragma once

#include <QByteArray>
#include <QList>
#include <vector>

#include "store/paradox/sql_value.h"

namespace zelvar::store::paradox {

// The rows a run of a statement reads: a table as its files hold it, or as a
// transaction that writes it sees it. Rows are numbered from 0 and keep
// their number while the source lives; a number may stand for a row that is
// gone (see present).
class RowSource {
public:
    virtual ~RowSource() = default;

    // One past the highest row number.
    virtual qsizetype rows() const = 0;
    virtual bool present(qsizetype) const { return true; }
    // Throws the reader's DbError for a value that cannot be.
    virtual void value(qsizetype row, int column, SqlValue& out) = 0;
    // The present rows whose field holds a value of the key (see lookupKey).
    virtual QList<qsizetype> rowsWith(int column, const QByteArray& key) = 0;
    // The present rows in the order SQL sorts the fields' values
    // (compareSql), the first field first; rows of equal values by number.
    virtual QList<qsizetype> sortedBy(const std::vector<int>& columns) = 0;
};

}  // namespace zelvar::store::paradox

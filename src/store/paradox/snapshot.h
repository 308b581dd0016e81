#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "store/paradox/row_source.h"
#include "store/paradox/sql_value.h"
#include "store/paradox/table.h"

namespace zelvar::store::paradox {

// What tells one state of a table's files from another: the .DB's and the
// .MB's size, modification time (to the nanosecond) and inode, and the
// .DB's header words the engine changes on every write.
struct FileSignature {
    QByteArray files;
    QByteArray header;
    bool operator==(const FileSignature&) const = default;
};

// The signature of the table's files as they are now. Throws DbError
// (Connection) when the .DB cannot be read.
FileSignature signatureOf(const QString& tablePath);

// A table's records as one pass read them, kept as stored and decoded field
// by field when SQL asks (a statement reads few of a wide table's fields).
// Equality lookups build their index of a field once per snapshot.
class TableSnapshot final : public RowSource {
public:
    // Reads the table whole. Throws the reader's DbError; and one when the
    // fields are no longer those the SQL table was declared with.
    TableSnapshot(const QString& path, const QList<Field>& declared);

    const FileSignature& signature() const { return signature_; }
    qsizetype rows() const override { return rows_; }
    const QList<Field>& fields() const { return table_.fields(); }

    // Throws the reader's DbError for a value that cannot be.
    SqlValue value(qsizetype row, int column);
    // The same into out, whose buffer is reused.
    void value(qsizetype row, int column, SqlValue& out) override;

    // The rows whose field holds a value of the key (see lookupKey).
    QList<qsizetype> rowsWith(int column, const QByteArray& key) override;

    // Every row, in the order SQL sorts the fields' values (compareSql),
    // the first field first; rows of equal values in table order.
    QList<qsizetype> sortedBy(const std::vector<int>& columns) override;

private:
    QByteArrayView record(qsizetype row) const;
    const QHash<QByteArray, QList<qsizetype>>& indexOf(int column);
    void sortByValues(const std::vector<int>& columns, QList<qsizetype>& order);

    FileSignature signature_;
    Table table_;
    QByteArray records_;
    int recordSize_ = 0;
    qsizetype rows_ = 0;
    std::unordered_map<int, QHash<QByteArray, QList<qsizetype>>> indexes_;
    std::map<std::vector<int>, QList<qsizetype>> orders_;
};

// The table as it is now: the snapshot this thread read last of the file
// when the files did not change since, else a new one. The back office
// connection closes between steps; the snapshots outlive it, so that a table
// nobody wrote is not read again at every tick. Each thread keeps its own
// (a snapshot builds its indexes without locks). Throws as TableSnapshot.
std::shared_ptr<TableSnapshot> currentSnapshot(const QString& path, const QList<Field>& declared);

}  // namespace zelvar::store::paradox

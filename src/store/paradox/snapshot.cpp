/*
 * Reads a Paradox table's records into memory once and serves them to SQL as a RowSource, decoding
 * a field only when a row's value is asked for. currentSnapshot keeps one TableSnapshot per path
 * and thread, and reuses it while signatureOf still gives the signature the snapshot took before
 * its read. indexOf builds a hash of lookup keys per column, and sortedBy builds a sorted row list
 * per column list; both are built on first use and cached in the snapshot. value tries
 * decodeSqlValue first and falls back to the table's own decoding.
 */
#include "store/paradox/snapshot.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <numeric>

#include "store/paradox/blob_file.h"
#include "store/paradox/bytes.h"
#include "store/paradox/field_decoding.h"
#include "store/paradox/sql_decoding.h"

namespace zelvar::store::paradox {

namespace {

// The header through the data header extension: counts, chain, change
// counters and the time of the last update.
constexpr int kSignedHeaderBytes = 0x78;

// Six stat words as raw bytes, so two states are equal only when size, modification and
// status-change times and inode all match. A file that cannot be stat'ed gives "-", so an absent
// .MB still gives a steady state.
QByteArray fileState(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QByteArrayLiteral("-");
    const qint64 words[] = {
        static_cast<qint64>(status.st_size),         static_cast<qint64>(status.st_mtim.tv_sec),
        static_cast<qint64>(status.st_mtim.tv_nsec), static_cast<qint64>(status.st_ino),
        static_cast<qint64>(status.st_ctim.tv_sec),  static_cast<qint64>(status.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words);
}

bool sameFields(const QList<Field>& a, const QList<Field>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type)
            return false;
    return true;
}

}  // namespace

std::shared_ptr<TableSnapshot> currentSnapshot(const QString& path, const QList<Field>& declared) {
    // The map is per thread, so each snapshot's lazy indexes are built without locks. kept is a
    // reference into the map, so the assignment below replaces the map's entry.
    thread_local std::map<QString, std::shared_ptr<TableSnapshot>> lastRead;
    std::shared_ptr<TableSnapshot>& kept = lastRead[path];
    // A holder of the replaced snapshot keeps it alive through its shared_ptr. signatureOf opens
    // the .DB on every call, even when the snapshot is reused.
    if (!kept || kept->signature() != signatureOf(path) || !sameFields(kept->fields(), declared))
        kept = std::make_shared<TableSnapshot>(path, declared);
    return kept;
}

FileSignature signatureOf(const QString& tablePath) {
    FileSignature signature;
    signature.files = fileState(tablePath) + fileState(siblingFile(tablePath, QStringLiteral("MB")));
    QFile file(tablePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw DbError(ErrorKind::Connection, QStringLiteral("tabela %1: o arquivo não pôde ser aberto: %2")
                                                 .arg(tablePath, file.errorString()));
    signature.header = file.read(kSignedHeaderBytes);
    return signature;
}

// The signature is taken before the pass: whatever the back office program
// writes from then on makes the next statement read the table again.
TableSnapshot::TableSnapshot(const QString& path, const QList<Field>& declared)
    : signature_(signatureOf(path)), table_(path) {
    records_ = table_.readRecordBytes();
    if (!sameFields(table_.fields(), declared))
        throw fileError(path, QStringLiteral("os campos da tabela mudaram desde que foi aberta"));
    recordSize_ = table_.header().recordSize;
    // Only whole records count: 1000 bytes of 100-byte records give 10 rows, and 1050 bytes also
    // give 10. A record size of 0 gives no rows instead of a division by zero.
    rows_ = recordSize_ > 0 ? records_.size() / recordSize_ : 0;
}

QByteArrayView TableSnapshot::record(qsizetype row) const {
    return QByteArrayView(records_.constData() + row * recordSize_, recordSize_);
}

SqlValue TableSnapshot::value(qsizetype row, int column) {
    SqlValue result;
    value(row, column, result);
    return result;
}

void TableSnapshot::value(qsizetype row, int column, SqlValue& out) {
    const Field& field = table_.fields().at(column);
    const QByteArrayView stored = record(row);
    try {
        // decodeSqlValue returns false for the field types and values it leaves to the table's
        // reader, which then decodes the field and names any bad value.
        if (!decodeSqlValue(field, stored.sliced(field.offset, field.size), table_.decoder(), out))
            out = sqlValueOf(field, table_.value(field, stored));
    } catch (const BadValue& bad) {
        throw fileError(table_.path(),
                        QStringLiteral("registro %1, campo %2: %3").arg(row + 1).arg(field.name, bad.what));
    }
}

QList<qsizetype> TableSnapshot::rowsWith(int column, const QByteArray& key) {
    return indexOf(column).value(key);
}

QList<qsizetype> TableSnapshot::sortedBy(const std::vector<int>& columns) {
    auto found = orders_.find(columns);
    // The result is cached per column list, and QList copies share the cached data.
    if (found != orders_.end())
        return found->second;
    // Every row's values as one key that sorts byte by byte as SQL sorts the
    // values, all keys in one buffer.
    QByteArray keys;
    // Row r's key is keys[starts[r], starts[r+1]): rows with keys "ab" and "c" give starts {0, 2,
    // 3}.
    std::vector<qsizetype> starts;
    starts.reserve(static_cast<size_t>(rows_) + 1);
    SqlValue decoded;
    bool exact = true;
    // When appendSortKey returns false, key building stops, the partial keys go unused and
    // sortByValues orders the rows instead.
    for (qsizetype row = 0; row < rows_ && exact; ++row) {
        starts.push_back(keys.size());
        for (const int column : columns) {
            value(row, column, decoded);
            exact = appendSortKey(decoded, keys);
        }
    }
    starts.push_back(keys.size());
    QList<qsizetype> order(rows_);
    std::iota(order.begin(), order.end(), qsizetype(0));
    if (exact) {
        const auto keyOf = [&](qsizetype row) {
            return QByteArrayView(keys.constData() + starts[row], starts[row + 1] - starts[row]);
        };
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const int byKey = keyOf(a).compare(keyOf(b));  // byte by byte
            // Equal keys fall back to row number, so ties keep table order, as the stable sort
            // below does.
            return byKey != 0 ? byKey < 0 : a < b;
        });
    } else {
        sortByValues(columns, order);
    }
    return orders_.emplace(columns, std::move(order)).first->second;
}

// The rows by their decoded values: for numbers a key cannot hold exactly.
void TableSnapshot::sortByValues(const std::vector<int>& columns, QList<qsizetype>& order) {
    // All values are decoded once, row by row, so the comparator does no decoding: row r's column
    // c sits at r * columns.size() + c.
    std::vector<SqlValue> values(static_cast<size_t>(rows_) * columns.size());
    for (qsizetype row = 0; row < rows_; ++row)
        for (size_t c = 0; c < columns.size(); ++c)
            value(row, columns[c], values[static_cast<size_t>(row) * columns.size() + c]);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const int byValue = compareSql(values[static_cast<size_t>(a) * columns.size() + c],
                                           values[static_cast<size_t>(b) * columns.size() + c]);
            if (byValue != 0)
                return byValue < 0;
        }
        return false;
    });
}

const QHash<QByteArray, QList<qsizetype>>& TableSnapshot::indexOf(int column) {
    auto found = indexes_.find(column);
    if (found != indexes_.end())
        return found->second;
    QHash<QByteArray, QList<qsizetype>> index;
    for (qsizetype row = 0; row < rows_; ++row) {
        // Rows whose lookup key is empty are left out, so rowsWith never finds them.
        const QByteArray key = lookupKey(value(row, column));
        if (!key.isEmpty())
            index[key].append(row);
    }
    return indexes_.emplace(column, std::move(index)).first->second;
}

}  // namespace zelvar::store::paradox

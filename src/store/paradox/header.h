#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "store/paradox/field.h"

namespace zelvar::store::paradox {

// The header of a table's .DB file: how its records and blocks are laid out.
struct TableHeader {
    int recordSize = 0;
    int headerSize = 0;  // where data block 1 starts
    bool keyed = false;
    int blockSize = 0;  // bytes
    qint64 recordCount = 0;
    int fileBlocks = 0;  // data blocks in the file
    int firstBlock = 0;  // 0: no block in use
    int lastBlock = 0;   // the chain's last block; 0: no block in use
    int version = 0;     // the level byte: 3, 4 (3.x) ... 9 (4.x), 10, 11 (5.x), 12 (7)
    int keyFields = 0;
    int codePage = 0;
    qint64 autoIncrement = 0;  // the last value handed out
    QString sortOrder;         // the collation's name ("ascii", "intl", "DBWINUS0", ...); empty before 4.x
    QList<Field> fields;
};

// The fixed part every header starts with; enough to know how long the
// whole header is.
constexpr int kFixedHeaderSize = 0x58;

// The size of the header as its first bytes give it, or 0 when they are
// fewer than kFixedHeaderSize.
int declaredHeaderSize(const QByteArray& start);

// Reads a .DB header. Throws store::DbError (naming the file) for a file that
// is not a table, a level this reader does not know, an encrypted table, or a
// header whose parts do not agree.
TableHeader parseHeader(const QByteArray& bytes, const QString& path);

}  // namespace zelvar::store::paradox

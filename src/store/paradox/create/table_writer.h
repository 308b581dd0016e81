#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <stdexcept>

#include "store/paradox/field.h"

// Writes whole new Paradox tables (.DB, with .MB for blobs and .PX for keyed
// tables) from rows: tables this program adds to a back office folder, test
// fixtures, benchmarks and demo installations. It never
// changes a table in place: every file is written anew.
namespace zelvar::store::paradox::create {

// A value or a layout the format cannot hold; the message names the table,
// the row and the field where there is one.
class WriteError : public std::runtime_error {
public:
    explicit WriteError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// One field of a new table. size: alpha and bytes 1..255, blob types the bytes
// the record keeps (leader + 10); ignored for the types of a fixed size.
// decimals: BCD only (0..32).
struct FieldSpec {
    QString name;
    store::paradox::FieldType type = store::paradox::FieldType::Alpha;
    int size = 0;
    int decimals = 0;
};

struct WriteOptions {
    int version = 12;     // the table's level byte: 9 (4.x), 10, 11 (5.x), 12 (7)
    int codePage = 1252;  // of texts and field names: 1252, 850 or 437
    int blockSizeKb = 4;  // 1..32
    int keyFields = 0;    // > 0: a keyed table on the leading fields, with a .PX
    QString sortOrderId = QStringLiteral("DBWINUS0");  // alpha keys need "ascii"
    QString tableName;                                 // the name kept in the header; empty: the file's name
};

// Values by type: alpha and memo QString; date QDate; short, long and
// autoincrement integers; money and number doubles; logical bool; time QTime;
// timestamp QDateTime (its wall-clock date and time, milliseconds kept); BCD a
// decimal text ("-1.23") or number; bytes, binary, formatted memo, OLE and
// graphic QByteArray. A null QVariant writes NULL (an empty text or blob is
// NULL too: the format cannot tell them apart). Keyed tables are written in
// key order. The files are written only when every row is valid (each through
// a temporary file renamed into place); a .PX or .MB of an older table of the
// same name that the new one does not have is removed. Throws WriteError.
void writeTable(const QString& dbPath, const QList<FieldSpec>& fields, const QList<QList<QVariant>>& rows,
                const WriteOptions& options = {});

}  // namespace zelvar::store::paradox::create

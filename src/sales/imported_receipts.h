#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "sales/receipt.h"
#include "store/batch_insert.h"
#include "store/connection.h"

namespace zelvar::sales {

// The back-office table in which the import keeps a record of every receipt
// it wrote: the point-of-sale header ID, the printer's serial, the receipt
// number (COO), the back-office key and the time of the import. A receipt's
// record is written in the same back-office transaction as its rows, so the
// record exists exactly when the rows were committed.
//
// Receipts imported before the record existed have none; they were marked at
// the point of sale when imported, so they are never selected again, and only
// their cancellation has to find them another way (see cancellations.h).
extern const char* const importRecordTable;

// Creates the record table when the back office does not have it yet (run
// outside any transaction: on a server, creating a table ends the
// transaction in progress). Throws store::DbError.
void ensureImportRecord(store::Connection& backOffice);

// The header IDs of the receipts that already have a record: committed in the
// back office, perhaps not yet marked at the point of sale. Exact: a receipt
// matches only its own record, by header ID and printer serial. Throws
// store::DbError.
QSet<qint64> alreadyImported(store::Connection& backOffice, const QList<Receipt>& receipts);

// A receipt's record, as the import writes and the cancellations read it.
struct ImportRecord {
    QString serial;
    QString key;  // the back-office key of the receipt's rows
};

// The records of a point-of-sale header (normally one). Throws store::DbError.
QList<ImportRecord> importRecordsOf(store::Connection& backOffice, qint64 header);

// The record rows of a batch, kept in memory until flush() and loaded like the batch's
// other rows.
class ImportRecordWriter {
public:
    // Throws store::DbError when the table cannot be read.
    ImportRecordWriter(store::Connection& backOffice, const QDateTime& importedAt);

    void write(const Receipt& receipt, const QString& key);
    void flush() { records_.flush(); }
    void clear() { records_.clear(); }

private:
    QDateTime importedAt_;
    store::BatchInsert records_;
};

// The serial as the record keeps it: cut to the column, never null.
QString recordedSerial(const QString& serial);

}  // namespace zelvar::sales

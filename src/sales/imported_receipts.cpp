/*
 * Keeps the back-office record of imported receipts: it creates the table on demand, finds which
 * receipts already have a record, reads a header's records and queues new ones through a
 * BatchInsert. Serials pass through recordedSerial both when written and when compared, so lookups
 * use the stored form.
 */
#include "sales/imported_receipts.h"

#include <QStringList>

#include "sales/header_markers.h"
#include "store/query.h"
#include "store/text_width.h"

namespace zelvar::sales {

const char* const importRecordTable = "CupomImportadoDorvak";

namespace {

// Used both in CREATE TABLE and in recordedSerial's cut, which keeps the two widths equal.
constexpr int serialWidth = 20;  // as the printer's serial at the point of sale

QString tableName() {
    return QString::fromLatin1(importRecordTable);
}

// The primary key on header ID and serial lets two printers' receipts with the same header ID each
// have a record.
QString createStatement(const store::Dialect& dialect) {
    return QStringLiteral(
               "CREATE TABLE %1 (ID_ECF_Venda_Cabecalho BIGINT NOT NULL, SerialECF VARCHAR(%2) NOT NULL, "
               "COO BIGINT NOT NULL, Chave VARCHAR(6) NOT NULL, Importacao %3 NOT NULL, "
               "PRIMARY KEY (ID_ECF_Venda_Cabecalho, SerialECF))%4")
        .arg(tableName())
        .arg(serialWidth)
        .arg(dialect.dateTimeType(), dialect.tableOptions());
}

}  // namespace

QString recordedSerial(const QString& serial) {
    // Cut first, so a serial longer than 20 characters compares equal to what the column holds.
    return filled(store::cutToWidth(serial, serialWidth));
}

void ensureImportRecord(store::Connection& backOffice) {
    store::ConnectionUse use(backOffice);
    if (backOffice.dialect().readTable(backOffice, tableName()).exists())
        return;
    backOffice.dialect().createTable(backOffice, createStatement(backOffice.dialect()));
    backOffice.forgetCatalogue();
}

QSet<qint64> alreadyImported(store::Connection& backOffice, const QList<Receipt>& receipts) {
    QSet<qint64> found;
    // An empty list would give an empty "IN ()", so the query is not run.
    if (receipts.isEmpty())
        return found;
    store::Query query(backOffice, QStringLiteral("SELECT ID_ECF_Venda_Cabecalho, SerialECF FROM %1 WHERE "
                                                  "ID_ECF_Venda_Cabecalho IN (%2)")
                                       .arg(tableName(), headerMarkers(receipts.size())));
    // Markers are bound in list order: h0 takes the first receipt's ID.
    for (qsizetype i = 0; i < receipts.size(); ++i)
        query.bind(headerMarker(i), receipts.at(i).ID);
    query.exec();
    QSet<std::pair<qint64, QString>> held;
    while (query.next())
        held.insert({query.integer(QStringLiteral("ID_ECF_Venda_Cabecalho")),
                     query.text(QStringLiteral("SerialECF"))});
    // The serial is compared here, exactly: the engine may ignore letter case.
    for (const Receipt& receipt : receipts) {
        // Only the ID is filtered by the query. A held (7, "ABC") does not count for receipt 7
        // with serial "abc".
        if (held.contains({receipt.ID, recordedSerial(receipt.serial())}))
            found.insert(receipt.ID);
    }
    return found;
}

// Not filtered by serial: the records of every printer with this header ID are returned, and the
// caller chooses among them.
QList<ImportRecord> importRecordsOf(store::Connection& backOffice, qint64 header) {
    store::Query query(
        backOffice,
        QStringLiteral("SELECT SerialECF, Chave FROM %1 WHERE ID_ECF_Venda_Cabecalho = :H").arg(tableName()));
    query.bind(QStringLiteral("H"), header).exec();
    QList<ImportRecord> records;
    while (query.next())
        records.append({query.text(QStringLiteral("SerialECF")), query.text(QStringLiteral("Chave"))});
    return records;
}

ImportRecordWriter::ImportRecordWriter(store::Connection& backOffice, const QDateTime& importedAt)
    : importedAt_(importedAt),
      records_(backOffice, tableName(),
               {{QStringLiteral("ID_ECF_Venda_Cabecalho"), {}},
                {QStringLiteral("SerialECF"), {}},
                {QStringLiteral("COO"), {}},
                {QStringLiteral("Chave"), {}},
                {QStringLiteral("Importacao"), {}}},
               store::BatchInsert::Sending::LoadedAtFlush) {}

void ImportRecordWriter::write(const Receipt& receipt, const QString& key) {
    // Values follow the column order given in the constructor. Every record of one writer carries
    // the same import time.
    records_.add({receipt.ID, recordedSerial(receipt.serial()), receipt.COO, key, importedAt_});
}

}  // namespace zelvar::sales

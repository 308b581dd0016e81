/*
 * Reports receipts that left the point of sale but are not settled in the back office. It lists
 * the headers still waiting for import, then the import records whose key matches no back-office
 * Estoque row. The second check is skipped when the import record table does not exist.
 */
#include "audit/receipt_audit.h"

#include "sales/imported_receipts.h"
#include "sales/waiting_receipts.h"
#include "store/positional_statement.h"
#include "store/record.h"

namespace zelvar::audit {

namespace {

void findWaiting(store::Connection& pointOfSale, AreaFindings& findings) {
    for (const sales::WaitingHeader& header : sales::waitingReceiptHeaders(pointOfSale))
        findings.add(QStringLiteral("cupom não importado"),
                     QStringLiteral("COO %1 (ID %2)").arg(header.coo).arg(header.id));
}

void findImportedWithoutRows(store::Connection& backOffice, AreaFindings& findings) {
    const QString records = QString::fromLatin1(sales::importRecordTable);
    // Without the import record table nothing was ever imported here, so there is nothing to
    // check.
    if (!backOffice.dialect().readTable(backOffice, records).exists())
        return;
    // A record is reported when no Estoque row carries its Chave in Chave1. The records come in
    // COO order.
    store::PositionalStatement rows(
        backOffice, QStringLiteral("SELECT R.ID_ECF_Venda_Cabecalho, R.COO, R.Chave FROM %1 R\n"
                                   "WHERE NOT EXISTS (SELECT 1 FROM Estoque WHERE Estoque.Chave1 = R.Chave)\n"
                                   "ORDER BY R.COO")
                        .arg(records));
    rows.exec();
    while (rows.next()) {
        findings.add(QStringLiteral("cupom importado sem movimento de estoque no retaguarda"),
                     QStringLiteral("COO %1 (ID %2, chave %3)")
                         .arg(store::asInteger(rows.value(1)))
                         .arg(store::asInteger(rows.value(0)))
                         .arg(store::asText(rows.value(2))));
    }
}

}  // namespace

void auditReceipts(store::Databases& db, AreaFindings& findings) {
    const store::ConnectionUse useBackOffice(db.confeccao);
    findWaiting(db.paf2, findings);
    findImportedWithoutRows(db.confeccao, findings);
}

}  // namespace zelvar::audit

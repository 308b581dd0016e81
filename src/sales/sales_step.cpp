/*
 * Runs the sales step: reads every waiting receipt from the point of sale, imports them in slices
 * of receiptsPerTransaction through one ReceiptImporter, then carries the cancellations over, and
 * only at the end reports what was left behind. A stop request is honoured between slices, never
 * inside one. Failures from both parts are merged into one message that names at most 20 of them.
 */
#include "sales/sales_step.h"

#include <algorithm>

#include "sales/cancellations.h"
#include "sales/imported_receipts.h"
#include "sales/receipt_importer.h"
#include "sales/waiting_receipts.h"
#include "store/error.h"

namespace zelvar::sales {

namespace {

// At most this many failures are named in the step's message.
constexpr qsizetype failuresNamed = 20;

BatchResult importAll(sync::StepContext& context, const QList<Receipt>& waiting, int perTransaction) {
    BatchResult total;
    // With nothing waiting, neither the record table nor the importer is touched.
    if (waiting.isEmpty())
        return total;
    store::Databases& db = context.db;
    ensureImportRecord(db.confeccao);
    ReceiptImporter importer(db.confeccao, db.paf2, context.ManterOS, context.clock.now());
    // mid() clips the last slice: 1,200 receipts at 500 a transaction give slices of 500, 500 and
    // 200.
    for (qsizetype first = 0; first < waiting.size(); first += perTransaction) {
        if (context.stopRequested()) {
            // Every receipt from first onwards counts as left for the next run.
            throw sync::Stopped(
                QStringLiteral("parada pedida: %1 cupons importados, %2 ficam para a próxima execução")
                    .arg(total.imported)
                    .arg(waiting.size() - first)
                    .toStdString());
        }
        const BatchResult batch = importer.importBatch(waiting.mid(first, perTransaction));
        total.imported += batch.imported;
        total.recognised += batch.recognised;
        total.failures += batch.failures;
        context.report.receiptsImported(batch.imported);
        // Both imported and recognised receipts are marked at the point of sale, so both count as
        // updated rows there.
        context.report.updated(sync::tableIn(context.db.paf2, QStringLiteral("ECF_Venda_Cabecalho")),
                               batch.imported + batch.recognised);
    }
    return total;
}

QString summary(const BatchResult& imported, const CancellationResult& cancelled) {
    return QStringLiteral("%1 cupons importados, %2 já importados e marcados, %3 cancelamentos")
        .arg(imported.imported)
        .arg(imported.recognised)
        .arg(cancelled.carriedOver);
}

// The step's failure: what was done, then every receipt left waiting and why.
QString failureMessage(const BatchResult& imported, const CancellationResult& cancelled) {
    QStringList failures;
    for (const ReceiptFailure& failure : imported.failures)
        failures << failure.text();
    failures += cancelled.failures;
    const qsizetype count = failures.size();
    // With 25 failures the list keeps the first 20 and adds "e mais 5", while count stays 25 in
    // the message's first line.
    if (count > failuresNamed) {
        failures = failures.mid(0, failuresNamed);
        failures << QStringLiteral("e mais %1").arg(count - failuresNamed);
    }
    return QStringLiteral("%1; %2 cupons ficaram para a próxima execução:\n%3")
        .arg(summary(imported, cancelled))
        .arg(count)
        .arg(failures.join(u'\n'));
}

}  // namespace

SalesStep::SalesStep(int receiptsPerTransaction)
    : receiptsPerTransaction_(std::max(1, receiptsPerTransaction)) {}

void SalesStep::run(sync::StepContext& context) {
    store::ConnectionUse pointOfSale(context.db.paf2);
    store::ConnectionUse backOffice(context.db.confeccao);  // one session for the step
    const QList<Receipt> waiting = readWaitingReceipts(context.db.paf2);
    const BatchResult imported = importAll(context, waiting, receiptsPerTransaction_);
    const CancellationResult cancelled = applyCancellations(context.db.confeccao, context.db.paf2);
    // Receipts the back office could not take are reported only now, once
    // the others are imported and marked and the cancellations carried over.
    if (!imported.failures.isEmpty() || !cancelled.failures.isEmpty())
        throw sync::ItemsLeftOut(store::ErrorKind::Data, failureMessage(imported, cancelled));
    if (context.note)
        context.note(summary(imported, cancelled));
}

}  // namespace zelvar::sales

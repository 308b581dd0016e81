#include "sales/sales_step.h"

#include <algorithm>

#include "sales/cancellations.h"
#include "sales/receipt_importer.h"
#include "sales/waiting_receipts.h"

namespace zelvar::sales {

namespace {

BatchResult importAll(app::StepContext& context, const QList<Receipt>& waiting, int perTransaction) {
    BatchResult total;
    if (waiting.isEmpty())
        return total;
    store::Databases& db = context.db;
    ReceiptImporter importer(db.confeccao, db.paf2, context.ManterOS, context.clock.now().date());
    for (qsizetype first = 0; first < waiting.size(); first += perTransaction) {
        const BatchResult batch = importer.importBatch(waiting.mid(first, perTransaction));
        total.imported += batch.imported;
        total.recognised += batch.recognised;
    }
    return total;
}

}  // namespace

SalesStep::SalesStep(int receiptsPerTransaction)
    : receiptsPerTransaction_(std::max(1, receiptsPerTransaction)) {}

void SalesStep::run(app::StepContext& context) {
    store::ConnectionUse pointOfSale(context.db.paf2);
    const QList<Receipt> waiting = readWaitingReceipts(context.db.paf2);
    const BatchResult result = importAll(context, waiting, receiptsPerTransaction_);
    const int cancelled = applyCancellations(context.db.confeccao, context.db.paf2);
    if (context.note) {
        context.note(QStringLiteral("%1 cupons importados, %2 já importados e marcados, %3 cancelamentos")
                         .arg(result.imported)
                         .arg(result.recognised)
                         .arg(cancelled));
    }
}

}  // namespace zelvar::sales

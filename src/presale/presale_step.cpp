/*
 * Runs the pre-sales button's three stages in order on one back-office session: withdrawn lines
 * go, then headers, then lines are written. The header and line stages add what they cannot write
 * to one shared LeftOut. The counts of all three become the step's note.
 */
#include "presale/presale_step.h"

#include "presale/left_out.h"
#include "presale/order_headers.h"
#include "presale/order_items.h"
#include "presale/withdrawn_items.h"

namespace zelvar::presale {

namespace {

// Example: 0 removed with 2 headers and 5 lines written and nothing created gives "2 pré-vendas e
// 5 itens gravados".
QString summary(int removed, const HeaderCounts& headers, const ItemCounts& items) {
    const int headersWritten = headers.inserted + headers.rewritten;
    const int linesWritten = items.inserted + items.rewritten;
    if (removed == 0 && headersWritten == 0 && linesWritten == 0)
        return QStringLiteral("pré-vendas em dia");
    QString text = QStringLiteral("%1 pré-vendas e %2 itens gravados").arg(headersWritten).arg(linesWritten);
    if (removed > 0)
        text += QStringLiteral(", %1 itens retirados").arg(removed);
    if (headers.clientsCreated > 0)
        text += QStringLiteral(", %1 clientes criados").arg(headers.clientsCreated);
    if (items.productsCreated > 0)
        text += QStringLiteral(", %1 produtos criados").arg(items.productsCreated);
    return text;
}

}  // namespace

void PresaleStep::run(sync::StepContext& context) {
    const store::ConnectionUse backOffice(context.db.confeccao);  // one session for the step
    LeftOut leftOut;
    const int removed = removeWithdrawnItems(context);
    const HeaderCounts headers = exportHeaders(context, leftOut);
    // Lines go under their order's pre-sale header, so the header stage runs before this one.
    const ItemCounts items = exportItems(context, leftOut);
    context.note(summary(removed, headers, items));
    // The note is written first, so a run that leaves items out still reports what it wrote.
    if (!leftOut.isEmpty())
        throw sync::ItemsLeftOut(store::ErrorKind::Data, leftOut.message());
}

}  // namespace zelvar::presale

/*
 * Compares the back office's stock recount, dated and converted as the stock step writes it, with
 * every point-of-sale row holding the same code. All point-of-sale quantities are loaded into a
 * hash first; then each recount row is looked up there. Codes missing at the point of sale are
 * skipped, and each code yields at most one finding.
 */
#include "audit/stock_audit.h"

#include <QHash>

#include "export/product_values.h"
#include "export/stock_export.h"
#include "store/positional_statement.h"
#include "store/record.h"

namespace zelvar::audit {

namespace {

// The point of sale's quantities by code; a code held by several rows has
// all of its quantities.
QHash<QString, QList<QVariant>> quantitiesOnHand(store::Connection& pointOfSale) {
    store::PositionalStatement rows(pointOfSale,
                                    QStringLiteral("SELECT Codigo_Interno, Qtd_Estoque FROM Produto"));
    rows.exec();
    QHash<QString, QList<QVariant>> held;
    // A code repeated across rows keeps every quantity, including nulls, in read order.
    while (rows.next())
        held[rows.value(0).toString()].append(rows.value(1));
    return held;
}

QString shown(const QVariant& quantity) {
    // A null quantity is shown as "vazio". Others use up to 15 significant digits, so 2.5 shows as
    // "2.5" and 10 as "10".
    return quantity.isNull() ? QStringLiteral("vazio") : QString::number(store::asNumber(quantity), 'g', 15);
}

}  // namespace

void auditStock(store::Connection& backOffice, store::Connection& pointOfSale, AreaFindings& findings) {
    const store::ConnectionUse useBackOffice(backOffice);
    const store::ConnectionUse usePointOfSale(pointOfSale);
    const QHash<QString, QList<QVariant>> held = quantitiesOnHand(pointOfSale);
    store::PositionalStatement recount(backOffice, exporting::stockRecountSql());
    // Binds the stock step's recount date to every position of the Data parameter.
    recount.bind(recount.positions(QStringLiteral("Data")), exporting::stockRecountDate());
    recount.exec();
    while (recount.next()) {
        const QString code = recount.value(0).toString();
        const auto found = held.constFind(code);
        // Codes missing at the point of sale belong to the products audit, not this one.
        if (found == held.constEnd())
            continue;
        // The recount goes through the same conversion the stock step applies before writing, so
        // equality is tested against the value the step would store.
        const double quantity = exporting::asStatementNumber(store::asNumber(recount.value(1)));
        for (const QVariant& onHand : *found) {
            // A null or differing quantity in any row reports the code once, naming that row's
            // value, and stops checking the code's other rows.
            if (onHand.isNull() || store::asNumber(onHand) != quantity) {
                findings.add(QStringLiteral("estoque diferente"),
                             QStringLiteral("%1: PAF %2, retaguarda %3")
                                 .arg(code, shown(onHand), QString::number(quantity, 'g', 15)));
                break;
            }
        }
    }
}

}  // namespace zelvar::audit

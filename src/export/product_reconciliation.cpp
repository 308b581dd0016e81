/*
 * Compares the back office's eligible products with the codes and stamps read whole from the point
 * of sale and, when given, the counter, and returns the codes a run must write. A product is out
 * of step when the point of sale lacks its code, holds it under another stamp in whole seconds or
 * holds rows of that code with differing stamps, or when the counter lacks it.
 */
#include "export/product_reconciliation.h"

#include <QHash>

#include "export/positional_statement.h"
#include "export/product_values.h"

namespace zelvar::exporting {

namespace {

// A stamp as whole seconds; 0 for none.
qint64 secondsOf(const QDateTime& stamp) {
    // Milliseconds drop, so 10:00:00.100 and 10:00:00.900 compare equal; counting from the Julian
    // day keeps stamps of different dates apart.
    return stamp.isValid() ? stamp.date().toJulianDay() * 86400 + stamp.time().msecsSinceStartOfDay() / 1000 : 0;
}

constexpr qint64 kUneven = -1;  // rows of one code that disagree

// The point of sale's back-office stamp per product code.
QHash<QString, qint64> pointOfSaleStamps(store::Connection& pointOfSale) {
    PositionalStatement rows(pointOfSale, QStringLiteral("SELECT CODIGO_INTERNO, SincronizacaoDorvak FROM Produto"));
    rows.exec();
    QHash<QString, qint64> stamps;
    while (rows.next()) {
        const QString code = rows.value(0).toString();
        const qint64 stamp = secondsOf(stampOf(rows.value(1)));
        auto found = stamps.find(code);
        if (found == stamps.end())
            stamps.insert(code, stamp);
        else if (*found != stamp)
            *found = kUneven;
    }
    return stamps;
}

QSet<QString> counterCodes(store::Connection& counter) {
    PositionalStatement rows(counter, QStringLiteral("SELECT CODIGO_INTERNO FROM Produto"));
    rows.exec();
    QSet<QString> codes;
    while (rows.next())
        codes.insert(rows.value(0).toString());
    return codes;
}

}  // namespace

QSet<QString> productsOutOfStep(const QList<SelectedProduct>& eligible, store::Connection& pointOfSale,
                                store::Connection* counter) {
    const QHash<QString, qint64> copied = pointOfSaleStamps(pointOfSale);
    const QSet<QString> inCounter = counter ? counterCodes(*counter) : QSet<QString>();
    QSet<QString> outOfStep;
    for (const SelectedProduct& product : eligible) {
        const auto found = copied.constFind(product.code);
        // A product without a stamp matches a point-of-sale row without one: both give 0.
        const bool stale = found == copied.constEnd() || *found != secondsOf(product.stamp);
        if (stale || (counter && !inCounter.contains(product.code)))
            outOfStep.insert(product.code);
    }
    return outOfStep;
}

}  // namespace zelvar::exporting

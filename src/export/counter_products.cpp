#include "export/counter_products.h"

#include <algorithm>

#include "store/query.h"
#include "store/text_width.h"

namespace zelvar::exporting {

namespace {

constexpr qsizetype kIdsPerCopy = 5000;
const QString kCounterFromPointOfSale = QStringLiteral("mini.Produto");

}  // namespace

bool reachesCounterAsMini(store::Connection& pointOfSale, store::Connection& counter) {
    store::ConnectionUse usePointOfSale(pointOfSale);
    store::ConnectionUse useCounter(counter);
    return pointOfSale.dialect().reachesAs(pointOfSale, counter.aliasDefinition(), QStringLiteral("mini"));
}

CounterProducts::CounterProducts(store::Connection& counter)
    : writer_(counter),
      throughPointOfSale_(false),
      counterTable_(counter.table(QStringLiteral("Produto"))),
      table_(counter, counterTable_, QStringLiteral("Produto"), ProductTarget::Counter, false) {}

CounterProducts::CounterProducts(store::Connection& pointOfSale, store::Connection& counter)
    : writer_(pointOfSale),
      throughPointOfSale_(true),
      counterTable_(counter.table(QStringLiteral("Produto"))),
      pointOfSaleTable_(pointOfSale.table(QStringLiteral("Produto"))),
      table_(pointOfSale, counterTable_, kCounterFromPointOfSale, ProductTarget::Counter, false) {}

bool CounterProducts::write(const ProductValues& product, Placement& placement, bool insertedInPointOfSale) {
    if (placement.inCounter) {
        table_.rewrite(product);
        ++rewritten_;
        return true;
    }
    if (placement.counterIdTaken)
        return false;
    if (throughPointOfSale_ && insertedInPointOfSale)
        (product.scaleCode ? copiesWithScaleCode_ : copiesWithoutScaleCode_) << placement.id;
    else
        table_.insert(product, placement.id);
    placement.inCounter = true;
    ++inserted_;
    return true;
}

void CounterProducts::flush(ProductTable& pointOfSale) {
    table_.flush();
    for (const bool withScaleCode : {true, false}) {
        QList<qint64>& ids = withScaleCode ? copiesWithScaleCode_ : copiesWithoutScaleCode_;
        // The copies are a part of the point of sale's new rows of the
        // shape; as many means the very same rows.
        if (!ids.isEmpty() && !reloadFromPointOfSale(pointOfSale, ids.size(), withScaleCode))
            copyFromPointOfSale(ids, withScaleCode);
        ids.clear();
    }
}

// Loads the point of sale's new rows of the shape into the counter from the
// file that loaded them into the point of sale: the server reads the rows
// again instead of looking up each ID. Where the counter's columns are
// narrower, the texts are cut to them.
bool CounterProducts::reloadFromPointOfSale(ProductTable& pointOfSale, qsizetype rows, bool withScaleCode) {
    return pointOfSale.reloadLastInserts(withScaleCode, rows, kCounterFromPointOfSale, counterTable_,
                                         productInsertColumns(ProductTarget::Counter, withScaleCode, false));
}

// The copy of that many point-of-sale rows into the counter on the server:
// the columns a counter row takes, each text cut to the counter's width where
// it is narrower (GTIN 14).
QString CounterProducts::copyStatement(bool withScaleCode, qsizetype ids) const {
    QStringList columns;
    for (const store::BatchColumn& column :
         productInsertColumns(ProductTarget::Counter, withScaleCode, false))
        columns << column.name;
    QStringList sources;
    for (const QString& column : columns) {
        const store::ColumnInfo* target = counterTable_.column(column);
        const store::ColumnInfo* source = pointOfSaleTable_.column(column);
        const int width = store::widthToCut(source ? source->width : 0, target ? target->width : 0);
        sources << (width > 0 ? QStringLiteral("SUBSTR(%1, 1, %2)").arg(column).arg(width) : column);
    }
    QStringList markers;
    for (qsizetype i = 0; i < ids; ++i)
        markers << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM Produto WHERE ID IN (%4)")
        .arg(kCounterFromPointOfSale, columns.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")),
             markers.join(QStringLiteral(", ")));
}

// Copies the point of sale's new rows into the counter on the server.
void CounterProducts::copyFromPointOfSale(const QList<qint64>& ids, bool withScaleCode) {
    if (ids.isEmpty())
        return;
    const qsizetype size = std::min(kIdsPerCopy, ids.size());
    // A full list reuses the run's statement; a shorter one, the last of a
    // run, gets one of its own size.
    std::unique_ptr<store::PositionalStatement> shorter;
    std::unique_ptr<store::PositionalStatement>& statement =
        size < kIdsPerCopy ? shorter : fullCopy_[withScaleCode ? 1 : 0];
    if (!statement)
        statement = std::make_unique<store::PositionalStatement>(writer_, copyStatement(withScaleCode, size));
    store::PositionalStatement& copy = *statement;
    for (qsizetype start = 0; start < ids.size(); start += size) {
        // The last statement repeats its last ID to keep the statement's shape.
        const qsizetype end = std::min(ids.size(), start + size);
        for (qsizetype i = 0; i < size; ++i)
            copy.bind(static_cast<int>(i), ids.at(std::min(start + i, end - 1)));
        copy.exec();
    }
}

}  // namespace zelvar::exporting

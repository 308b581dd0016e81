/*
 * Drives one products export: places the run's codes, then writes each product to the point of
 * sale and, when configured, the counter, grouping writes in batches inside transactions. For each
 * product, write() keeps stamps out of the run's own second, opens transactions when none is open,
 * flushes queued inserts before a product comes again, and ends a full batch only where the stamp
 * changes. finish() commits what is still open; reportTo() and summary() read the counts.
 */
#include "export/product_run.h"

#include <algorithm>

#include "export/stamps.h"
#include "store/query.h"

namespace zelvar::exporting {

UnitTable readUnits(store::Connection& pointOfSale) {
    UnitTable units;
    store::Query query(pointOfSale,
                       QStringLiteral("SELECT ID, NOME, DESCRICAO FROM Unidade_Produto ORDER BY ID"));
    query.exec();
    while (query.next()) {
        const store::Record row = query.record();
        const QVariant nome = row.value(QStringLiteral("NOME"));
        const QVariant descricao = row.value(QStringLiteral("DESCRICAO"));
        // A NULL name or description is stored as an empty string.
        units.add(row.integer(QStringLiteral("ID")), nome.isNull() ? QString() : nome.toString(),
                  descricao.isNull() ? QString() : descricao.toString());
    }
    return units;
}

ProductRun::ProductRun(store::Connection& pointOfSale, store::Connection* counter,
                       std::int32_t installationNumber, const StateRates& rates, int batchProducts,
                       const QDateTime& runClock, CounterRoute route, Transactions transactions)
    : pointOfSale_(pointOfSale),
      counter_(counter),
      units_(readUnits(pointOfSale)),
      derivation_{installationNumber, rates, &units_},
      placement_(pointOfSale, counter),
      pointOfSaleTable_(pointOfSale, pointOfSale.table(QStringLiteral("Produto")), QStringLiteral("Produto"),
                        ProductTarget::PointOfSale, installationNumber != kInstallationWithoutTaxAmount),
      transactions_(transactions),
      batchSize_(std::max(1, batchProducts)),
      runClock_(runClock),
      runClockOrder_(stampOrderOf(runClock)) {
    if (!counter_)
        return;
    // In automatic routing the counter is written through the point of sale's connection only when
    // it reaches the counter as mini; otherwise through the counter's own connection.
    if (route == CounterRoute::Automatic && reachesCounterAsMini(pointOfSale, *counter_))
        counterProducts_.emplace(pointOfSale, *counter_);
    else
        counterProducts_.emplace(*counter_);
}

void ProductRun::place(const QStringList& codesInOrder) {
    placement_.place(codesInOrder);
}

void ProductRun::write(const ProductValues& selected) {
    // A stamp in the run's own second or later never becomes the threshold:
    // a later change in that second would hide behind it.
    std::optional<ProductValues> ahead;
    // With the run's clock at order R, a stamp at R or later is written as the second before the
    // run; beyond R plus kStampAheadToleranceSeconds it is also listed in stampsAhead_.
    if (selected.stampOrder >= runClockOrder_) {
        if (selected.stampOrder > runClockOrder_ + kStampAheadToleranceSeconds)
            stampsAhead_.append({selected.code, selected.stamp});
        ahead = selected;
        ahead->stamp = secondBeforeRun(runClock_);
    }
    const ProductValues& product = ahead ? *ahead : selected;
    // A full batch ends only where the stamp changes: with size 500, if products 500 to 510 share
    // one stamp, the batch ends just before product 511, so one stamp never spans two batches.
    if (batchProducts_ >= batchSize_ && product.stampOrder != batchLastStamp_)
        endBatch();
    // After a per-batch commit no transaction is open, so the next product opens new ones.
    if (!pointOfSaleTransaction_)
        beginBatch();
    Placement& placement = placement_.of(product.code);
    // A product changed while the run reads comes again: its first copy must
    // reach the engine before the rewrite looks for it.
    if (placement.queuedIn == queueRound_)
        flushQueued();
    const bool newInPointOfSale = !placement.inPointOfSale;
    // Decided before writePointOfSale marks the product held by the point of sale.
    const bool queuesInsert = newInPointOfSale || (counterProducts_ && !placement.inCounter);
    writePointOfSale(product, placement);
    if (counterProducts_ && !counterProducts_->write(product, placement, newInPointOfSale))
        counterConflicts_.append({product.code, placement.id, placement.counterIdHolder});
    // Remembers the round, so a second copy of this product flushes the queue before it is
    // written.
    if (queuesInsert)
        placement.queuedIn = queueRound_;
    batchLastStamp_ = product.stampOrder;
    ++batchProducts_;
    ++products_;
}

void ProductRun::writePointOfSale(const ProductValues& product, Placement& placement) {
    if (placement.inPointOfSale) {
        pointOfSaleTable_.rewrite(product);
        ++rewritten_;
        return;
    }
    pointOfSaleTable_.insert(product, placement.id);
    placement.inPointOfSale = true;
    ++inserted_;
}

void ProductRun::beginBatch() {
    // Through the point of sale, counter writes share its transaction; only the counter's own
    // connection needs one of its own.
    if (counterProducts_ && !counterProducts_->throughPointOfSale())
        counterTransaction_.emplace(*counter_);
    pointOfSaleTransaction_.emplace(pointOfSale_);
}

void ProductRun::flushQueued() {
    // The point of sale goes first: counter copies read the rows it has just sent.
    pointOfSaleTable_.flush();
    if (counterProducts_)
        counterProducts_->flush(pointOfSaleTable_);
    ++queueRound_;
}

void ProductRun::endBatch() {
    // Per batch commits now; otherwise the batch only flushes and the one open transaction runs on
    // until finish().
    if (transactions_ == Transactions::PerBatch) {
        commitBatch();
        return;
    }
    flushQueued();
    batchProducts_ = 0;
}

void ProductRun::commitBatch() {
    flushQueued();
    // The counter commits before the point of sale; placement takes the counter's ID back when a
    // run stops between the two.
    if (counterTransaction_) {
        counterTransaction_->commit();
        counterTransaction_.reset();
    }
    pointOfSaleTransaction_->commit();
    pointOfSaleTransaction_.reset();
    batchProducts_ = 0;
}

void ProductRun::finish() {
    // Nothing is open when no product was written, or the last batch was already committed.
    if (pointOfSaleTransaction_)
        commitBatch();
}

void ProductRun::reportTo(sync::StepReport& report) const {
    const QString pointOfSale = sync::tableIn(pointOfSale_, QStringLiteral("Produto"));
    report.inserted(pointOfSale, inserted_);
    report.updated(pointOfSale, rewritten_);
    if (counterProducts_) {
        const QString counter = sync::tableIn(*counter_, QStringLiteral("Produto"));
        report.inserted(counter, counterProducts_->inserted());
        report.updated(counter, counterProducts_->rewritten());
    }
}

QString ProductRun::summary() const {
    QString text = QStringLiteral("%1 produtos: %2 novos e %3 regravados no PAF")
                       .arg(products_)
                       .arg(inserted_)
                       .arg(rewritten_);
    if (counterProducts_) {
        text += QStringLiteral("; %1 novos e %2 regravados no balcão")
                    .arg(counterProducts_->inserted())
                    .arg(counterProducts_->rewritten());
    }
    return text;
}

}  // namespace zelvar::exporting

#include "export/products_export.h"

#include <algorithm>
#include <optional>

#include "export/counter_catch_up.h"
#include "export/product_reader.h"
#include "export/product_run.h"
#include "export/product_selection.h"
#include "export/stamps.h"
#include "store/dates.h"
#include "store/error.h"
#include "store/query.h"

namespace zelvar::exporting {

StateRates readStateRates(store::Connection& backOffice) {
    store::Query query(backOffice,
                       QStringLiteral("SELECT Aliquota1, Aliquota2, Aliquota3, Aliquota4 FROM Cad_ICMS "
                                      "WHERE UF = (SELECT UF FROM Cad_Empresa)"));
    query.exec();
    StateRates rates;
    if (query.next()) {
        const store::Record row = query.record();
        for (int i = 0; i < 4; ++i)
            rates.rates[static_cast<std::size_t>(i)] = row.number(QStringLiteral("Aliquota%1").arg(i + 1));
    }
    return rates;
}

QString stampUnstampedProducts(store::Connection& backOffice, const QDateTime& now) {
    return stampUnstamped(
               backOffice, QStringLiteral("Cad_Produtos"),
               QStringLiteral("UPDATE Cad_Produtos SET Sincronizacao = :Agora WHERE Sincronizacao IS NULL"),
               now)
        .refusal;
}

QDateTime readThreshold(store::Connection& pointOfSale) {
    store::Query newest(pointOfSale,
                        QStringLiteral("SELECT MAX(SincronizacaoDorvak) DataMaxima FROM Produto"));
    newest.exec();
    const QDateTime threshold =
        newest.next() ? fullStampOf(newest.value(QStringLiteral("DataMaxima"))) : QDateTime();
    return threshold.isValid() ? threshold : store::dates::zeroDate();
}

int clearStampsAhead(store::Connection& pointOfSale, const QDateTime& runClock) {
    return store::Query::execute(
        pointOfSale,
        QStringLiteral("UPDATE Produto SET SincronizacaoDorvak = NULL WHERE SincronizacaoDorvak > :Limite"),
        {{QStringLiteral("Limite"),
          stampBinding(pointOfSale, runClock.addSecs(kStampAheadToleranceSeconds))}});
}

namespace {

// The threshold of this run. A point of sale whose newest stamp lies ahead
// of the clock (an earlier version copied a wrong back-office stamp) has
// those stamps emptied first: otherwise no change would leave until that
// date. The threshold is then the newest sound stamp, the one in force when
// the wrong stamp froze the export, so every change made since is selected.
QDateTime thresholdOfRun(sync::StepContext& context, const QDateTime& runClock) {
    store::Connection& pointOfSale = context.db.paf;
    const QDateTime threshold = readThreshold(pointOfSale);
    if (threshold <= runClock.addSecs(kStampAheadToleranceSeconds))
        return threshold;
    const int rows = clearStampsAhead(pointOfSale, runClock);
    context.note(QStringLiteral("%1 produtos do PAF tinham data de sincronização no futuro (até %2): apagada")
                     .arg(rows)
                     .arg(threshold.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))));
    return readThreshold(pointOfSale);
}

// Whether a product table holds no row: read from its key alone.
bool holdsNoProduct(store::Connection& target) {
    store::Query lowest(target, QStringLiteral("SELECT MIN(ID) ID FROM Produto"));
    lowest.exec();
    return !lowest.next() || lowest.value(QStringLiteral("ID")).isNull();
}

// A first export, into targets that hold no product yet, is read in code
// order, the order of the new IDs, and written in one transaction: the rows
// reach both tables in key order, as a load of the whole table would, and a
// failure leaves both empty for the next run to start again. Any other run
// goes in stamp order, batch by batch (see ProductRun).
// newestStamp: the point of sale's, the zero date when it holds none.
bool firstExport(store::Databases& db, const QDateTime& newestStamp) {
    return newestStamp == store::dates::zeroDate() && holdsNoProduct(db.paf) &&
           (!db.BalcaoAtivo || holdsNoProduct(db.balcao));
}

QString stampsAheadNote(const QList<std::pair<QString, QDateTime>>& products) {
    QStringList listed;
    for (const auto& [code, stamp] : products)
        listed << QStringLiteral("%1 (%2)").arg(code, stamp.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    return QStringLiteral(
               "%1 produtos com Sincronizacao no futuro no retaguarda, exportados com a data de agora e "
               "enviados de novo a cada ciclo até a data ser corrigida: %2")
        .arg(products.size())
        .arg(listed.join(QStringLiteral(", ")));
}

}  // namespace

void ProductsExport::run(sync::StepContext& context) {
    if (!context.db.BalcaoAtivo)
        counterBehind_ = true;
    try {
        runProducts(context);
    } catch (const store::DbError& error) {
        // A lost connection may have kept products from the counter.
        if (error.kind() == store::ErrorKind::Connection)
            counterBehind_ = true;
        throw;
    }
}

// Brings the counter up to the point of sale when it may be behind, or
// tries again the products it could not take.
QList<CounterConflict> ProductsExport::catchUpCounter(sync::StepContext& context) {
    if (!context.db.BalcaoAtivo || (!counterBehind_ && counterConflicts_.isEmpty()))
        return {};
    CounterCatchUp catchUp(context.db.paf, context.db.balcao);
    if (counterBehind_)
        catchUp.run();
    else
        catchUp.run(counterConflicts_);
    counterBehind_ = false;
    const QString counterProducts = sync::tableIn(context.db.balcao, QStringLiteral("Produto"));
    context.report.inserted(counterProducts, catchUp.inserted());
    context.report.updated(counterProducts, catchUp.rewritten());
    if (catchUp.inserted() + catchUp.rewritten() > 0) {
        context.note(QStringLiteral("balcão posto em dia com o PAF: %1 produtos novos e %2 regravados")
                         .arg(catchUp.inserted())
                         .arg(catchUp.rewritten()));
    }
    return catchUp.conflicts();
}

// Writes the products changed since the threshold to the point of sale
// and, when in use, the counter; returns the products the counter could not
// take.
QList<CounterConflict> ProductsExport::exportChanged(sync::StepContext& context) {
    store::Databases& db = context.db;
    const StateRates rates = readStateRates(db.confeccao);
    const QDateTime runClock = context.clock.now();
    stampsRefusal_ = stampUnstampedProducts(db.confeccao, runClock);
    const QDateTime newestStamp = thresholdOfRun(context, runClock);
    const QDateTime threshold = comparableThreshold(db.paf, newestStamp);
    const QStringList codes = ProductSelection(db.confeccao, threshold, runClock).codes();
    if (codes.isEmpty()) {
        context.note(QStringLiteral("nenhum produto alterado"));
        return {};
    }
    const bool whole = firstExport(db, newestStamp);
    ProductRun run(db.paf, db.BalcaoAtivo ? &db.balcao : nullptr, context.NFECF, rates, batchProducts_,
                   runClock, route_, whole ? Transactions::WholeRun : Transactions::PerBatch);
    // The reader keeps a batch ahead of the writes: the first batch is read
    // while the codes are placed, the next while this one loads and commits.
    ProductReader reader(db.confeccao, threshold, run.derivation(), runClock,
                         std::min(batchProducts_, kDefaultBatchProducts) + ProductReader::kChunkProducts,
                         whole ? SelectionOrder::Code : SelectionOrder::StampThenCode);
    run.place(codes);
    for (QList<ProductValues> chunk = reader.next(); !chunk.isEmpty(); chunk = reader.next()) {
        for (const ProductValues& product : chunk)
            run.write(product);
    }
    run.finish();
    run.reportTo(context.report);
    context.note(run.summary());
    if (!run.stampsAhead().isEmpty())
        context.note(stampsAheadNote(run.stampsAhead()));
    return run.counterConflicts();
}

// The counter is brought up to the point of sale before the run's changes,
// while it is cheapest (at a first export both are empty); a counter that
// refuses it never holds back a price at the till: the changes are written
// all the same and the failure reported at the end.
void ProductsExport::runProducts(sync::StepContext& context) {
    store::ConnectionUse backOffice(context.db.confeccao);
    QList<CounterConflict> conflicts;
    std::optional<store::DbError> catchUpFailure;
    try {
        conflicts = catchUpCounter(context);
    } catch (const store::DbError& error) {
        if (error.kind() == store::ErrorKind::Connection)
            throw;
        catchUpFailure = error;
    }
    conflicts += exportChanged(context);
    // The point of sale has the run's changes: the steps after this one run.
    if (catchUpFailure)
        throw sync::ItemsLeftOut(catchUpFailure->kind(), catchUpFailure->message(),
                                 catchUpFailure->statement());
    counterConflicts_.clear();
    QList<CounterConflict> reported;
    for (const CounterConflict& conflict : std::as_const(conflicts)) {
        if (!counterConflicts_.contains(conflict.code)) {
            counterConflicts_ << conflict.code;
            reported << conflict;
        }
    }
    if (!reported.isEmpty())
        throw counterConflictError(reported);
    failIfStampsRefused(context.db.confeccao, QStringLiteral("Cad_Produtos"), stampsRefusal_);
}

}  // namespace zelvar::exporting

#include "export/products_export.h"

#include "export/product_reconciliation.h"
#include "export/product_run.h"
#include "export/product_selection.h"
#include "store/dates.h"
#include "store/query.h"

namespace zelvar::exporting {

StateRates readStateRates(store::Connection& backOffice) {
    store::Query query(backOffice, QStringLiteral("SELECT Aliquota1, Aliquota2, Aliquota3, Aliquota4 FROM Cad_ICMS "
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

void stampUnstampedProducts(store::Connection& backOffice, const QDateTime& now) {
    store::Query::execute(backOffice,
                          QStringLiteral("UPDATE Cad_Produtos SET Sincronizacao = :Agora WHERE Sincronizacao IS NULL"),
                          {{QStringLiteral("Agora"), now}});
}

namespace {

// The newest stamp of a list of products; the zero date for none.
QDateTime newestOf(const QList<SelectedProduct>& products) {
    QDateTime newest = store::dates::zeroDate();
    for (const SelectedProduct& product : products) {
        if (product.stamp.isValid() && product.stamp > newest)
            newest = product.stamp;
    }
    return newest;
}

QStringList codesOf(const QList<SelectedProduct>& products, const std::optional<QSet<QString>>& only) {
    QStringList codes;
    for (const SelectedProduct& product : products) {
        if (!only || only->contains(product.code))
            codes << product.code;
    }
    return codes;
}

}  // namespace

void ProductsExport::run(app::StepContext& context) {
    store::Databases& db = context.db;
    store::ConnectionUse backOffice(db.confeccao);
    const StateRates rates = readStateRates(db.confeccao);
    stampUnstampedProducts(db.confeccao, context.clock.now());
    store::Connection* counter = db.BalcaoAtivo ? &db.balcao : nullptr;
    const bool bringInStep = !threshold_ || counterInUse_ != db.BalcaoAtivo;
    const ProductSelection selection(db.confeccao, bringInStep ? store::dates::zeroDate() : *threshold_);
    const QList<SelectedProduct> selected = selection.products();
    std::optional<QSet<QString>> only;
    if (bringInStep)
        only = productsOutOfStep(selected, db.paf, counter);
    const QStringList codes = codesOf(selected, only);
    QDateTime reached = bringInStep ? newestOf(selected) : *threshold_;
    if (codes.isEmpty()) {
        context.note(QStringLiteral("nenhum produto alterado"));
    } else {
        ProductRun run(db.paf, counter, context.NFECF, rates, batchProducts_, route_);
        run.place(codes);
        selection.forEach([&run, &only](const PositionalStatement& row, const QString& code) {
            if (!only || only->contains(code))
                run.write(row);
        });
        run.finish();
        if (run.newestStamp() > reached)
            reached = run.newestStamp();
        context.note(run.summary());
    }
    threshold_ = reached;
    counterInUse_ = db.BalcaoAtivo;
}

}  // namespace zelvar::exporting

#include "export/products_export.h"

#include "export/product_reader.h"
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

QDateTime readThreshold(store::Connection& pointOfSale) {
    store::Query newest(pointOfSale, QStringLiteral("SELECT MAX(SincronizacaoDorvak) DataMaxima FROM Produto"));
    newest.exec();
    const QDateTime threshold = newest.next() ? store::dates::fromVariant(newest.value(QStringLiteral("DataMaxima")))
                                              : QDateTime();
    return threshold.isValid() ? threshold : store::dates::zeroDate();
}

void ProductsExport::run(app::StepContext& context) {
    store::Databases& db = context.db;
    store::ConnectionUse backOffice(db.confeccao);
    const StateRates rates = readStateRates(db.confeccao);
    stampUnstampedProducts(db.confeccao, context.clock.now());
    const QDateTime threshold = readThreshold(db.paf);
    const QStringList codes = ProductSelection(db.confeccao, threshold).codes();
    if (codes.isEmpty()) {
        context.note(QStringLiteral("nenhum produto alterado"));
        return;
    }
    ProductRun run(db.paf, db.BalcaoAtivo ? &db.balcao : nullptr, context.NFECF, rates, batchProducts_, route_);
    run.place(codes);
    ProductReader reader(db.confeccao, threshold, run.derivation());
    for (QList<ProductValues> chunk = reader.next(); !chunk.isEmpty(); chunk = reader.next()) {
        for (const ProductValues& product : chunk)
            run.write(product);
    }
    run.finish();
    context.note(run.summary());
}

}  // namespace zelvar::exporting

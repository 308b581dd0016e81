// The stock step at 100,000 products and 1,000,000 stock movements on
// MariaDB: the first recount, which writes the quantities, and a recount with
// nothing changed, each beside the recount query alone.

#include <algorithm>

#include "export/products_export.h"
#include "export/stock_export.h"
#include "export_bench.h"

namespace zelvar::bench {
namespace {

// The recount query alone: run and every row read.
void recountAlone(store::Databases& db) {
    store::Query recount(db.confeccao, zelvar::exporting::stockRecountSql());
    recount.bind(QStringLiteral("Data"), zelvar::exporting::stockRecountDate()).exec();
    double total = 0;
    while (recount.next()) {
        const QSqlRecord row = recount.record().qtRecord();
        total += row.value(1).toDouble() + row.value(0).toString().size();
    }
    Q_UNUSED(total);
}

// A whole stock run, as a fresh program's first call (never throttled).
void stockRun(store::Databases& db) {
    zelvar::exporting::StockExport step;
    exporting::runStep(step, db);
}

}  // namespace

ZELVAR_BENCHMARK("stock") {
    exporting::ensureInstallation(context);
    std::unique_ptr<store::Databases> db = exporting::connect(context);
    {
        // Every eligible product in the point of sale, as the products step
        // leaves it before the stock step of a cycle.
        zelvar::exporting::ProductsExport products;
        exporting::runStep(products, *db);
    }
    store::ConnectionUse backOffice(db->confeccao);
    {
        // No quantity yet, also in an installation a previous run left
        // (ZELVAR_BENCH_REUSE=1): the first recount writes every one.
        store::ConnectionUse pointOfSale(db->paf);
        store::Query::execute(db->paf, QStringLiteral("UPDATE Produto SET Qtd_Estoque = NULL, "
                                                      "Qtd_Estoque_Anterior = NULL, Data_Estoque = NULL"));
        settleServer(db->paf.database());
    }

    const double first = exporting::secondsOf([&] { stockRun(*db); });
    const double anchorFirst = exporting::bestOfThree([&] { recountAlone(*db); });
    report(context.out, QStringLiteral("primeira recontagem (grava os estoques)"), first,
           QStringLiteral("recontagem"), anchorFirst);

    double idle = 0;
    const exporting::CounterDelta counters =
        exporting::countersAcross(db->paf, [&] { idle = exporting::bestOfThree([&] { stockRun(*db); }); });
    const double anchor = exporting::bestOfThree([&] { recountAlone(*db); });
    report(context.out, QStringLiteral("recontagem sem alterações"), idle, QStringLiteral("recontagem"),
           anchor);
    context.out << QStringLiteral("  UPDATE enviados nas 3 execuções: %1\n").arg(counters.updates);
    context.out << QStringLiteral("  pico de memória até aqui: %1 MB\n").arg(peakMemoryMb(), 0, 'f', 1);
    return 0;
}

}  // namespace zelvar::bench

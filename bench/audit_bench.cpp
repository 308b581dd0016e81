// The audit at 100,000 products and 1,000,000 stock movements on MariaDB,
// beside its selection queries alone: the same rows read, nothing derived or
// compared.

#include "app/schema_upgrade.h"
#include "audit/audit.h"
#include "export/product_selection.h"
#include "export/product_table.h"
#include "export/products_export.h"
#include "export/stock_export.h"
#include "export_bench.h"
#include "presale/order_headers.h"
#include "sales/waiting_receipts.h"
#include "store/positional_statement.h"

namespace zelvar::bench {
namespace {

// Runs a selection and reads every value of every row.
void readAll(store::Connection& connection, const QString& sql, const QVariantHash& values = {}) {
    // Each named value is bound at the positions the statement reports for that name, so one name
    // can stand at several places in the SQL.
    store::PositionalStatement rows(connection, sql);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        rows.bind(rows.positions(it.key()), it.value());
    rows.exec();
    // The lengths are summed only so that every value is fetched and turned into text; the total
    // itself is discarded.
    qint64 characters = 0;
    while (rows.next()) {
        for (int i = 0; i < rows.columnCount(); ++i)
            characters += rows.value(i).toString().size();
    }
    Q_UNUSED(characters);
}

// Joins, comma separated, the names of the columns the products export writes for this target,
// taken from the target's own Produto table.
QString productColumns(store::Connection& target, zelvar::exporting::ProductTarget which) {
    QStringList names;
    for (const zelvar::exporting::WrittenColumn& column : zelvar::exporting::writtenProductColumns(
             {}, which, true, target.table(QStringLiteral("Produto")), target))
        names << column.name;
    return names.join(QStringLiteral(", "));
}

// The audit's large selections, each read whole: the eligible products, the
// two targets' products, the recount, the open orders, the receipts waiting.
void selectionsAlone(store::Databases& db) {
    readAll(db.confeccao, zelvar::exporting::eligibleProductsSql());
    // The point of sale and the counter, each read with the column set of its own target kind.
    for (auto [target, which] : {std::pair{&db.paf, zelvar::exporting::ProductTarget::PointOfSale},
                                 std::pair{&db.balcao, zelvar::exporting::ProductTarget::Counter}})
        readAll(*target,
                QStringLiteral("SELECT Codigo_Interno, %1 FROM Produto").arg(productColumns(*target, which)));
    readAll(db.confeccao, zelvar::exporting::stockRecountSql(),
            {{QStringLiteral("Data"), zelvar::exporting::stockRecountDate()}});
    readAll(db.paf, QStringLiteral("SELECT Codigo_Interno, Qtd_Estoque FROM Produto"));
    readAll(db.confeccao, zelvar::presale::openOrdersSql("1 = 1"));
    // The waiting receipts are read through the sales module's own function instead of readAll.
    zelvar::sales::waitingReceiptHeaders(db.paf2);
}

}  // namespace

ZELVAR_BENCHMARK("audit") {
    exporting::ensureInstallation(context);
    std::unique_ptr<store::Databases> db = exporting::connect(context);
    // All four connections are opened and marked active before the schema upgrades, which take the
    // whole Databases.
    for (store::Connection* connection : {&db->confeccao, &db->paf, &db->balcao, &db->paf2})
        connection->open();
    db->ConfeccaoAtivo = db->PAFAtivo = db->BalcaoAtivo = true;
    app::upgradePointOfSaleSchema(*db);
    app::upgradeCounterSchema(*db);
    {
        // The till and the counter as a cycle leaves them.
        zelvar::exporting::ProductsExport products;
        exporting::runStep(products, *db);
        zelvar::exporting::StockExport stock;
        exporting::runStep(stock, *db);
    }
    // Held until the benchmark returns, so the back-office connection stays in use across both
    // timings.
    store::ConnectionUse backOffice(db->confeccao);

    audit::AuditReport report;
    // report is overwritten on each of the three runs, so the findings printed below come from the
    // last audit, not necessarily the fastest one.
    const double audit = exporting::bestOfThree([&] { report = audit::runAudit(*db, 0); });
    const double anchor = exporting::bestOfThree([&] { selectionsAlone(*db); });
    bench::report(context.out, QStringLiteral("auditoria"), audit, QStringLiteral("seleções"), anchor);
    for (const audit::AreaFindings& area : report.areas) {
        // An area's differences are the sum of its findings' counts: findings of 3 and 12 print
        // 15.
        std::int64_t differences = 0;
        for (const audit::Finding& finding : area.findings())
            differences += finding.count;
        context.out << QStringLiteral("  %1: %2 diferenças, %3 s%4\n")
                           .arg(area.area())
                           .arg(differences)
                           .arg(area.duration().count() / 1000.0, 0, 'f', 2)
                           .arg(area.error().isEmpty() ? QString()
                                                       : QStringLiteral(" (erro: %1)").arg(area.error()));
    }
    // The peak covers everything this process did so far, the installation and both timings
    // included.
    context.out << QStringLiteral("  pico de memória até aqui: %1 MB\n").arg(peakMemoryMb(), 0, 'f', 1);
    return 0;
}

}  // namespace zelvar::bench

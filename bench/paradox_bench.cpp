// A back office that is a folder of Paradox tables, at 100,000 products and
// 1,000,000 stock movements: the products selection (codes and every page)
// and the stock recount through the SQL layer, beside the same statements on
// a SQLite back office holding the same rows. "Read" is a statement after the
// files changed (the table is read from its file); "again" one with nothing
// changed since (the last read serves).

#include <QDir>

#include "bench.h"
#include "demo/installation.h"
#include "export/product_selection.h"
#include "export/stock_export.h"
#include "export_bench.h"
#include "store/connection.h"
#include "store/paradox/create/sqlite_copy.h"
#include "store/query.h"

namespace zelvar::bench {
namespace {

using exporting::bestOfThree;
using exporting::secondsOf;

void readSelection(store::Connection& backOffice) {
    const zelvar::exporting::ProductSelection selection(backOffice,
                                                        QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    qsizetype seen = selection.codes().size();
    selection.forEach([&seen](const store::PositionalStatement&) { ++seen; });
    if (seen == 0)
        throw std::runtime_error("the products selection is empty");
}

void readRecount(store::Connection& backOffice) {
    store::Query recount(backOffice, zelvar::exporting::stockRecountSql());
    recount.bind(QStringLiteral("Data"), zelvar::exporting::stockRecountDate()).exec();
    double total = 0;
    while (recount.next())
        total += recount.record().qtRecord().value(1).toDouble();
    Q_UNUSED(total);
}

// Makes the files look written since the last statement, as the back office
// program's writes do: the next statement reads the table from its file.
void touch(const QString& folder) {
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime))
            throw std::runtime_error("the table files cannot be touched");
    }
}

void compare(BenchContext& context, const QString& what, store::Connection& sqlite,
             store::Connection& paradox, const QString& folder,
             const std::function<void(store::Connection&)>& read) {
    const double anchor = bestOfThree([&] { read(sqlite); });
    const double afresh = bestOfThree([&] {
        touch(folder);
        read(paradox);
    });
    const double again = bestOfThree([&] { read(paradox); });
    report(context.out, what + QStringLiteral(", lida do arquivo"), afresh, QStringLiteral("SQLite"), anchor);
    report(context.out, what + QStringLiteral(", sem mudança"), again, QStringLiteral("SQLite"), anchor);
}

}  // namespace

// With ZELVAR_BENCH_PARADOX_DIR the installation is made in that folder and
// kept there; a later run finds it and uses it as it is.
ZELVAR_BENCHMARK("paradox") {
    const QString kept = qEnvironmentVariable("ZELVAR_BENCH_PARADOX_DIR");
    const QString dir = kept.isEmpty() ? QDir(context.workFolder).filePath(QStringLiteral("paradox")) : kept;
    const QString folder = QDir(dir).filePath(QStringLiteral("retaguarda"));
    const bool made = QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Estoque.DB")));
    if (!made)
        demo::createDemoInstallation(dir, demo::Scale::benchmark());
    store::Connection sqlite(QStringLiteral("Confeccao"), true);
    sqlite.setAliasFile(store::AliasFile(QDir(dir).filePath(QStringLiteral("aliases.ini"))));
    sqlite.setAlias(QStringLiteral("Retaguarda"));
    sqlite.open();
    QDir().mkpath(folder);
    const double copied = made ? 0 : secondsOf([&] {
        // Blocks of 32 KB, as large tables have them (and the writer's
        // one-level index holds their count).
        store::paradox::create::WriteOptions options;
        options.blockSizeKb = 32;
        store::paradox::create::copyTables(
            sqlite.database(), folder, {QStringLiteral("Cad_Produtos"), QStringLiteral("Estoque")}, options);
    });
    context.out << QStringLiteral("tabelas Paradox gravadas em %1 s\n").arg(copied, 0, 'f', 1);

    store::Connection paradox(QStringLiteral("Confeccao"), true);
    paradox.setDriver(QStringLiteral("STANDARD"));
    paradox.setParams({QStringLiteral("PATH=") + folder});
    paradox.open();
    compare(context, QStringLiteral("seleção de produtos"), sqlite, paradox, folder, readSelection);
    compare(context, QStringLiteral("recontagem de estoque"), sqlite, paradox, folder, readRecount);
    context.out << QStringLiteral("memória máxima %1 MB\n").arg(peakMemoryMb(), 0, 'f', 0);
    return 0;
}

}  // namespace zelvar::bench

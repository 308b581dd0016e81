#include "export/product_selection.h"

#include "export/product_values.h"
#include "export/stamps.h"
#include "store/error.h"

namespace zelvar::exporting {

namespace {

const QString kEligible = QStringLiteral(
    "FROM Cad_Produtos\n"
    "WHERE Tabela = 'T'\n"
    "  AND Inativo = 'F'\n"
    "  AND Preco_Tabela > 0\n");
const QString kConditions = kEligible + QStringLiteral(
                                            "  AND Sincronizacao > :SincronizacaoMaxima\n"
                                            "  AND Produto IS NOT NULL\n");

// Pages follow the stamp order: the point of sale's largest stamp, the next
// run's threshold, then never passes a product this run has not written yet.
QString pageStatement(const store::Dialect& dialect) {
    return QStringLiteral("SELECT * \n") + kConditions +
           QStringLiteral(
               "  AND Sincronizacao >= :UltimaSincronizacao\n"
               "  AND (Sincronizacao > :UltimaSincronizacao OR Produto > :UltimoProduto)\n"
               "ORDER BY Sincronizacao, Produto\n") +
           dialect.rowLimit(ProductSelection::kPageRows);
}

}  // namespace

QString eligibleProductsSql() {
    return QStringLiteral("SELECT * \n") + kEligible +
           QStringLiteral("  AND Produto IS NOT NULL\nORDER BY Produto");
}

ProductSelection::ProductSelection(store::Connection& backOffice, const QDateTime& threshold,
                                   const QDateTime& pendingStamp)
    : backOffice_(backOffice), threshold_(threshold), pendingStamp_(pendingStamp) {}

bool ProductSelection::takesUnstamped() const {
    return pendingStamp_.isValid() && !leavesStamps(backOffice_, QStringLiteral("Cad_Produtos"));
}

QStringList ProductSelection::codes() const {
    const QString conditions =
        takesUnstamped() ? kEligible + QStringLiteral(
                                           "  AND (Sincronizacao > :SincronizacaoMaxima OR Sincronizacao "
                                           "IS NULL)\n  AND Produto IS NOT NULL\n")
                         : kConditions;
    store::PositionalStatement query(
        backOffice_, QStringLiteral("SELECT Produto \n") + conditions + QStringLiteral("ORDER BY Produto"));
    query.bind(query.positions(QStringLiteral("SincronizacaoMaxima")), stampBinding(backOffice_, threshold_));
    query.exec();
    QStringList codes;
    while (query.next())
        codes.append(query.value(0).toString());
    return codes;
}

void ProductSelection::forEach(const std::function<void(const store::PositionalStatement&)>& visit) const {
    const store::ConnectionUse use(backOffice_);
    const QString statement = pageStatement(backOffice_.dialect());
    store::PositionalStatement page(backOffice_, statement);
    const QList<int> threshold = page.positions(QStringLiteral("SincronizacaoMaxima"));
    const QList<int> stampKey = page.positions(QStringLiteral("UltimaSincronizacao"));
    const QList<int> codeKey = page.positions(QStringLiteral("UltimoProduto"));
    // The page key is bound as it was read, so that it compares exactly as
    // the engine keeps it.
    const QVariant bound = stampBinding(backOffice_, threshold_);
    QVariant lastStamp = bound;
    QVariant lastCode = QString(QStringLiteral(""));
    int produto = -1;
    int sincronizacao = -1;
    for (;;) {
        const QVariant pageStamp = lastStamp;
        const QVariant pageCode = lastCode;
        page.bind(threshold, bound);
        page.bind(stampKey, lastStamp);
        page.bind(codeKey, lastCode);
        page.exec();
        int rows = 0;
        while (page.next()) {
            if (produto < 0) {
                produto = page.columnIndex(QStringLiteral("Produto"));
                sincronizacao = page.columnIndex(QStringLiteral("Sincronizacao"));
            }
            lastCode = page.value(produto);
            lastStamp = page.value(sincronizacao);
            ++rows;
            visit(page);
        }
        if (rows < kPageRows)
            break;
        if (lastStamp == pageStamp && lastCode == pageCode)
            throw store::DbError(store::ErrorKind::Data,
                                 QStringLiteral("a leitura de Cad_Produtos não avança"), statement);
    }
    if (takesUnstamped())
        forEachUnstamped(visit);
}

void ProductSelection::forEachUnstamped(
    const std::function<void(const store::PositionalStatement&)>& visit) const {
    store::PositionalStatement page(backOffice_, QStringLiteral("SELECT * \n") + kEligible +
                                                     QStringLiteral("  AND Sincronizacao IS NULL\n"
                                                                    "  AND Produto IS NOT NULL\n"
                                                                    "  AND Produto > :UltimoProduto\n"
                                                                    "ORDER BY Produto\n") +
                                                     backOffice_.dialect().rowLimit(kPageRows));
    const QList<int> codeKey = page.positions(QStringLiteral("UltimoProduto"));
    QVariant lastCode = QString(QStringLiteral(""));
    int produto = -1;
    for (int rows = kPageRows; rows == kPageRows;) {
        page.bind(codeKey, lastCode);
        page.exec();
        rows = 0;
        while (page.next()) {
            if (produto < 0)
                produto = page.columnIndex(QStringLiteral("Produto"));
            lastCode = page.value(produto);
            ++rows;
            visit(page);
        }
    }
}

}  // namespace zelvar::exporting

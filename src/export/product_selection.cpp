/*
 * Chooses the back-office products an export run copies and reads them from Cad_Produtos a page at
 * a time. Every statement is built from the same eligibility text, with the threshold bound
 * wherever SincronizacaoMaxima appears. forEach pages either by code alone or by stamp then code,
 * each page starting after the last row's key. When products without a stamp are taken, they come
 * after the stamped ones in a second pass in code order, since a NULL stamp satisfies none of the
 * stamp comparisons.
 */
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
// Strictly after the threshold: a product whose stamp equals it is not taken again.
const QString kConditions = kEligible + QStringLiteral(
                                            "  AND Sincronizacao > :SincronizacaoMaxima\n"
                                            "  AND Produto IS NOT NULL\n");

// Pages follow the stamp order: the point of sale's largest stamp, the next
// run's threshold, then never passes a product this run has not written yet.
QString pageStatement(const store::Dialect& dialect) {
    // Keyset paging on (Sincronizacao, Produto): a row comes after the last one read when its
    // stamp is later, or equal with a later code. On the first page the key is the threshold and
    // an empty code, so these two lines add nothing to the strict threshold test.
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
                                   const QDateTime& pendingStamp, SelectionOrder order)
    : backOffice_(backOffice), threshold_(threshold), pendingStamp_(pendingStamp), order_(order) {}

// Rows without a stamp are taken only when the run has a stamp to give them and leaves no stamps
// in Cad_Produtos; otherwise they are left out.
bool ProductSelection::takesUnstamped() const {
    return pendingStamp_.isValid() && !leavesStamps(backOffice_, QStringLiteral("Cad_Produtos"));
}

QString ProductSelection::selected() const {
    if (!takesUnstamped())
        return kConditions;
    return kEligible + QStringLiteral(
                           "  AND (Sincronizacao > :SincronizacaoMaxima OR Sincronizacao IS NULL)\n"
                           "  AND Produto IS NOT NULL\n");
}

QStringList ProductSelection::codes() const {
    store::PositionalStatement query(
        backOffice_, QStringLiteral("SELECT Produto \n") + selected() + QStringLiteral("ORDER BY Produto"));
    // Bound at every position the name stands at; with no page key, this query reads all codes in
    // one pass.
    query.bind(query.positions(QStringLiteral("SincronizacaoMaxima")), stampBinding(backOffice_, threshold_));
    query.exec();
    QStringList codes;
    while (query.next())
        codes.append(query.value(0).toString());
    return codes;
}

void ProductSelection::forEach(const Visit& visit) const {
    const store::ConnectionUse use(backOffice_);
    if (order_ == SelectionOrder::Code) {
        forEachByCode(selected(), visit);
        return;
    }
    forEachByStamp(visit);
    // Unstamped rows come last and in code order, because a NULL stamp cannot take part in the
    // stamp key's comparisons.
    if (takesUnstamped())
        forEachByCode(kEligible + QStringLiteral("  AND Sincronizacao IS NULL\n  AND Produto IS NOT NULL\n"),
                      visit);
}

void ProductSelection::forEachByStamp(const Visit& visit) const {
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
    // Column indices are looked up once, from the first row read, and kept for later pages.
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
        // A short page is the last one. With 5000 rows a page, 12000 rows come as 5000, 5000 and
        // 2000, and the 2000 ends the loop; exactly 10000 rows take a third, empty page.
        if (rows < kPageRows)
            break;
        // A full page that ends on the key it started from would be read again endlessly, so the
        // run stops with a data error instead.
        if (lastStamp == pageStamp && lastCode == pageCode)
            throw store::DbError(store::ErrorKind::Data,
                                 QStringLiteral("a leitura de Cad_Produtos não avança"), statement);
    }
}

// The first page has no key, so that every code is taken, the empty one too.
void ProductSelection::forEachByCode(const QString& conditions, const Visit& visit) const {
    const QString order = QStringLiteral("ORDER BY Produto\n") + backOffice_.dialect().rowLimit(kPageRows);
    store::PositionalStatement first(backOffice_, QStringLiteral("SELECT * \n") + conditions + order);
    store::PositionalStatement next(backOffice_, QStringLiteral("SELECT * \n") + conditions +
                                                     QStringLiteral("  AND Produto > :UltimoProduto\n") +
                                                     order);
    const QVariant threshold = stampBinding(backOffice_, threshold_);
    const QList<int> codeKey = next.positions(QStringLiteral("UltimoProduto"));
    QVariant lastCode;
    int produto = -1;
    // rows starts at kPageRows so that the loop is entered, and it goes on while a page comes back
    // full. An empty first page leaves lastCode invalid and ends it.
    for (int rows = kPageRows; rows == kPageRows;) {
        // Until a row has been read, lastCode is an invalid QVariant and the keyless first
        // statement is used; after that, next, which starts after the last code.
        store::PositionalStatement& page = lastCode.isValid() ? next : first;
        page.bind(page.positions(QStringLiteral("SincronizacaoMaxima")), threshold);
        if (lastCode.isValid())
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

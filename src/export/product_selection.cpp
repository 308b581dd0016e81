#include "export/product_selection.h"

#include <QSqlRecord>

#include "store/error.h"
#include "store/query.h"

namespace zelvar::exporting {

namespace {

const QString kConditions = QStringLiteral(
    "FROM Cad_Produtos\n"
    "WHERE Tabela = 'T'\n"
    "  AND Inativo = 'F'\n"
    "  AND Preco_Tabela > 0\n"
    "  AND Sincronizacao > :SincronizacaoMaxima\n"
    "  AND Produto IS NOT NULL\n");

// Pages follow the stamp order: the point of sale's largest stamp, the next
// run's threshold, then never passes a product this run has not written yet.
const QString kPage = QStringLiteral("SELECT * \n") + kConditions +
                      QStringLiteral(
                          "  AND Sincronizacao >= :UltimaSincronizacao\n"
                          "  AND (Sincronizacao > :UltimaSincronizacao OR Produto > :UltimoProduto)\n"
                          "ORDER BY Sincronizacao, Produto\n"
                          "LIMIT %1")
                          .arg(ProductSelection::kPageRows);

}  // namespace

ProductSelection::ProductSelection(store::Connection& backOffice, const QDateTime& threshold)
    : backOffice_(backOffice), threshold_(threshold) {}

QStringList ProductSelection::codes() const {
    store::Query query(backOffice_, QStringLiteral("SELECT Produto \n") + kConditions + QStringLiteral("ORDER BY Produto"));
    query.bind(QStringLiteral("SincronizacaoMaxima"), threshold_).exec();
    QStringList codes;
    while (query.next())
        codes << query.record().qtRecord().value(0).toString();
    return codes;
}

void ProductSelection::forEach(const std::function<void(const store::Record&)>& visit) const {
    store::Query page(backOffice_, kPage);
    // The page key is bound as it was read, so that it compares exactly as
    // the engine keeps it.
    QVariant lastStamp = threshold_;
    QVariant lastCode = QString(QStringLiteral(""));
    int produto = -1;
    int sincronizacao = -1;
    for (;;) {
        const QVariant pageStamp = lastStamp;
        const QVariant pageCode = lastCode;
        page.bind(QStringLiteral("SincronizacaoMaxima"), threshold_)
            .bind(QStringLiteral("UltimaSincronizacao"), lastStamp)
            .bind(QStringLiteral("UltimoProduto"), lastCode)
            .exec();
        int rows = 0;
        while (page.next()) {
            const store::Record row = page.record();
            if (produto < 0) {
                produto = row.qtRecord().indexOf(QStringLiteral("Produto"));
                sincronizacao = row.qtRecord().indexOf(QStringLiteral("Sincronizacao"));
            }
            lastCode = row.qtRecord().value(produto);
            lastStamp = row.qtRecord().value(sincronizacao);
            ++rows;
            visit(row);
        }
        if (rows < kPageRows)
            return;
        if (lastStamp == pageStamp && lastCode == pageCode)
            throw store::DbError(store::ErrorKind::Data, QStringLiteral("a leitura de Cad_Produtos não avança"), kPage);
    }
}

}  // namespace zelvar::exporting

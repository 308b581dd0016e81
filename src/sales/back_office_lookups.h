#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#include "store/connection.h"
#include "store/query.h"

namespace zelvar::sales {

// A back-office product as the stock movement reads it; all empty and zero
// when the back office does not have it.
struct ProductData {
    QString Referencia;
    double Custo = 0;
    QString ST;
    double Comissao = 0;
};

// The order behind a pre-sale, from its first order line.
struct OrderData {
    QString Chave;
    QString Documento;
    QString Vendedor;
    QString Vendedor02;  // the line's seller: the second seller
    double ComissVendedor = 0;
    double ComissVendedor2 = 0;
};

// The back-office look-ups of the sales import, on the back-office connection.
// Master data (products, sellers, clients, collectors) is read once per
// import and kept; orders, which the import changes, are read for each
// receipt or, prefetched, for each batch inside its transaction. Every
// look-up throws store::DbError.
class BackOfficeLookups {
public:
    explicit BackOfficeLookups(store::Connection& backOffice);

    // Reads the products not yet known in a few statements, so that product()
    // finds them without a round trip each.
    void prefetchProducts(const QStringList& codes);
    // The product by Cad_Produtos.Produto = code.
    const ProductData& product(const QString& code);
    // Cad_Vendedor.Comissao of the seller; nullopt when there is no row.
    std::optional<double> sellerCommission(const QString& seller);
    // Cad_Clientes.Cliente of the first client with that name; empty when none.
    QString clientByName(const QString& name);
    // Cad_Faturadores.Prazo01 of the collector, 0 when null or no row.
    int collectorTerm(const QString& collector);
    // The order behind pre-sale number preSale: the order of key orderKey when
    // the pre-sale header keeps one and it exists, else the order whose
    // document has that pre-sale number. nullopt when there is none.
    std::optional<OrderData> order(qint64 preSale, const QString& orderKey);

    // Reads the orders behind the pre-sales of a batch, by key then by
    // number, a statement for each 25 pre-sales, so that order() answers for
    // them as its own statements would now, until forgetOrders(). Each
    // pre-sale is a number and its header's key.
    void prefetchOrders(const QList<std::pair<qint64, QString>>& preSales);
    // The keys of every order row the prefetch saw for the pre-sale: those
    // whose removal could change order()'s answer for it; nullopt when the
    // prefetch holds nothing for it.
    std::optional<QStringList> prefetchedOrderKeys(qint64 preSale, const QString& orderKey) const;
    // Makes order() read orders again (after orders were removed).
    void forgetOrders();

private:
    store::Query& query(const QString& sql);
    void prefetchChunk(const QStringList& codes);
    std::optional<OrderData> orderByKey(const QString& orderKey);
    std::optional<OrderData> orderByNumber(qint64 preSale);
    void prefetchOrderChunk(const QList<std::pair<qint64, QString>>& preSales, bool byKey);

    // What the prefetch found for one pre-sale.
    struct PrefetchedOrder {
        std::optional<OrderData> byKey;
        std::optional<OrderData> byNumber;
        QStringList keys;  // Pedidos.Chave of every row seen
    };

    store::Connection& backOffice_;
    QHash<QString, std::shared_ptr<store::Query>> queries_;
    QHash<QString, ProductData> products_;
    QHash<QString, std::optional<double>> sellers_;
    QHash<QString, QString> clients_;
    QHash<QString, int> collectors_;
    QHash<std::pair<qint64, QString>, PrefetchedOrder> orders_;
};

}  // namespace zelvar::sales

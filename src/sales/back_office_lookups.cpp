/*
 * Answers the sales import's back-office questions through cached prepared statements. Each
 * product, seller, client and collector answer, found or not, is kept for the object's life.
 * Orders are read live, by key and then by document number, or taken from a per-batch prefetch.
 * The prefetch runs those same statements as numbered UNION ALL branches, and forgetOrders() must
 * clear it once orders change. The single look-ups and the prefetch share one column list and
 * source, so both read the same first order line.
 */
#include "sales/back_office_lookups.h"

#include "sync/sonumero.h"

namespace zelvar::sales {

namespace {

// Codes bound in one IN list: 1,203 missing codes are read as chunks of 500, 500 and 203, which
// are two distinct statements in the cache.
constexpr int productsPerStatement = 500;

constexpr qsizetype preSalesPerStatement = 25;

const char* const orderColumns =
    "Pedidos.Chave, Pedidos.Documento, Pedidos.TpRecebimento, Pedidos.Vendedor, "
    "MovimentoPedidos.ComissVendedor, MovimentoPedidos.Vendedor Vendedor02, MovimentoPedidos.ComissVendedor2";
// Ends in AND so each caller appends its own condition; a document that is a lone comma is never
// matched.
const char* const orderSource =
    " FROM Pedidos\n"
    "INNER JOIN MovimentoPedidos ON Pedidos.Chave = MovimentoPedidos.Chave1\n"
    "WHERE Pedidos.Documento <> ',' AND ";

// The order look-up up to its condition.
QString orderSelect() {
    return QStringLiteral("SELECT ") + QString::fromLatin1(orderColumns) + QString::fromLatin1(orderSource);
}

// One branch of the prefetch, numbered: the columns of the order look-up and
// the line's number to order by, up to the look-up's condition.
QString orderBranch(qsizetype number) {
    // Ramo becomes column 1 and Chave2 column 9, which prefetchOrderChunk() sorts by and maps back
    // with.
    return QStringLiteral("SELECT %1 AS Ramo, %2, MovimentoPedidos.Chave2")
               .arg(number)
               .arg(QString::fromLatin1(orderColumns)) +
           QString::fromLatin1(orderSource);
}

ProductData productOf(const store::Record& row) {
    return {row.text(QStringLiteral("Referencia")), row.number(QStringLiteral("Custo")),
            row.text(QStringLiteral("ST")), row.number(QStringLiteral("Comissao"))};
}

OrderData orderOf(const store::Record& row) {
    return {row.text(QStringLiteral("Chave")),
            row.text(QStringLiteral("Documento")),
            row.text(QStringLiteral("Vendedor")),
            row.text(QStringLiteral("Vendedor02")),
            row.number(QStringLiteral("ComissVendedor")),
            row.number(QStringLiteral("ComissVendedor2"))};
}

// A LIKE pattern that every document of that pre-sale number matches: its
// digits in order, anything around them ("43" gives "%4%3%").
QString digitsPattern(qint64 number) {
    QString pattern = QStringLiteral("%");
    for (QChar c : QString::number(number))
        pattern += c + QStringLiteral("%");
    return pattern;
}

}  // namespace

BackOfficeLookups::BackOfficeLookups(store::Connection& backOffice) : backOffice_(backOffice) {}

// Statements are cached by their SQL text; the hash holds pointers, so a returned reference stays
// valid when later inserts grow the hash.
store::Query& BackOfficeLookups::query(const QString& sql) {
    auto found = queries_.find(sql);
    if (found == queries_.end())
        found = queries_.insert(sql, std::make_shared<store::Query>(backOffice_, sql));
    return **found;
}

// Each code is asked for only once, even when listed twice or already cached as absent by
// product().
void BackOfficeLookups::prefetchProducts(const QStringList& codes) {
    QStringList missing;
    for (const QString& code : codes) {
        if (!products_.contains(code) && !missing.contains(code))
            missing << code;
    }
    for (qsizetype at = 0; at < missing.size(); at += productsPerStatement)
        prefetchChunk(missing.mid(at, productsPerStatement));
}

void BackOfficeLookups::prefetchChunk(const QStringList& codes) {
    QStringList markers;
    for (qsizetype i = 0; i < codes.size(); ++i)
        markers << QStringLiteral(":p%1").arg(i);
    // The text depends on the number of codes, so each chunk size prepares its own statement once.
    store::Query& q =
        query(QStringLiteral("SELECT Produto, Referencia, Custo, ST, Comissao FROM Cad_Produtos "
                             "WHERE Produto IN (%1)")
                  .arg(markers.join(QStringLiteral(", "))));
    for (qsizetype i = 0; i < codes.size(); ++i)
        q.bind(QStringLiteral("p%1").arg(i), codes.at(i));
    q.exec();
    while (q.next()) {
        const store::Record row = q.record();
        const QString code = row.text(QStringLiteral("Produto"));
        // Only an exact match is kept: a code the engine matched in another
        // letter case is looked up on its own, as product() would.
        if (codes.contains(code) && !products_.contains(code))
            products_.insert(code, productOf(row));
    }
}

const ProductData& BackOfficeLookups::product(const QString& code) {
    auto found = products_.constFind(code);
    if (found != products_.constEnd())
        return *found;
    // A code the back office lacks is cached as empty ProductData, so it is asked for only once.
    store::Query& q = query(
        QStringLiteral("SELECT Referencia, Custo, ST, Comissao FROM Cad_Produtos WHERE Produto = :Produto"));
    q.bind(QStringLiteral("Produto"), code).exec();
    ProductData data;
    if (q.next())
        data = productOf(q.record());
    // Only the first row counts; any further rows are read through before the statement is reused.
    while (q.next()) {
    }
    return *products_.insert(code, data);
}

std::optional<double> BackOfficeLookups::sellerCommission(const QString& seller) {
    auto found = sellers_.constFind(seller);
    if (found != sellers_.constEnd())
        return *found;
    store::Query& q = query(QStringLiteral("SELECT Comissao FROM Cad_Vendedor WHERE Vendedor = :Vendedor"));
    q.bind(QStringLiteral("Vendedor"), seller).exec();
    std::optional<double> commission;
    // No row is cached as nullopt and a NULL Comissao as 0.0, so callers can tell an unknown
    // seller from one without commission.
    if (q.next())
        commission =
            q.record().isNull(QStringLiteral("Comissao")) ? 0.0 : q.number(QStringLiteral("Comissao"));
    while (q.next()) {
    }
    return *sellers_.insert(seller, commission);
}

QString BackOfficeLookups::clientByName(const QString& name) {
    auto found = clients_.constFind(name);
    if (found != clients_.constEnd())
        return *found;
    store::Query& q = query(QStringLiteral("SELECT Cliente FROM Cad_Clientes WHERE Nome = :Nome"));
    q.bind(QStringLiteral("Nome"), name).exec();
    QString client;
    if (q.next())
        client = q.text(QStringLiteral("Cliente"));
    while (q.next()) {
    }
    return *clients_.insert(name, client);
}

int BackOfficeLookups::collectorTerm(const QString& collector) {
    auto found = collectors_.constFind(collector);
    if (found != collectors_.constEnd())
        return *found;
    store::Query& q =
        query(QStringLiteral("SELECT Prazo01 FROM Cad_Faturadores WHERE Faturador = :Faturador"));
    q.bind(QStringLiteral("Faturador"), collector).exec();
    int term = 0;
    if (q.next())
        term = static_cast<int>(q.integer(QStringLiteral("Prazo01")));
    while (q.next()) {
    }
    return *collectors_.insert(collector, term);
}

std::optional<OrderData> BackOfficeLookups::order(qint64 preSale, const QString& orderKey) {
    const auto prefetched = orders_.constFind({preSale, orderKey});
    if (prefetched != orders_.constEnd())
        return !orderKey.isEmpty() && prefetched->byKey ? prefetched->byKey : prefetched->byNumber;
    // An empty key skips the key search, and a key with no order falls back to the number, as the
    // prefetch does.
    if (!orderKey.isEmpty()) {
        if (std::optional<OrderData> found = orderByKey(orderKey))
            return found;
    }
    return orderByNumber(preSale);
}

std::optional<OrderData> BackOfficeLookups::orderByKey(const QString& orderKey) {
    store::Query& q =
        query(orderSelect() +
              QStringLiteral("Pedidos.Chave = :Chave ORDER BY Pedidos.Chave, MovimentoPedidos.Chave2"));
    q.bind(QStringLiteral("Chave"), orderKey).exec();
    std::optional<OrderData> found;
    // All rows are read, and only the first in Chave, Chave2 order (the order's first line) is
    // kept.
    while (q.next()) {
        if (!found)
            found = orderOf(q.record());
    }
    return found;
}

// The pattern narrows the search to documents holding the number's digits in
// order; the number itself is compared here, as the pre-sales export reads it.
std::optional<OrderData> BackOfficeLookups::orderByNumber(qint64 preSale) {
    store::Query& q = query(
        orderSelect() +
        QStringLiteral("Pedidos.Documento LIKE :Digitos ORDER BY Pedidos.Chave, MovimentoPedidos.Chave2"));
    // Example: 43's pattern also matches "403"; a row is taken only when preSaleNumber() reads its
    // document as 43, the first such in Chave, Chave2 order.
    q.bind(QStringLiteral("Digitos"), digitsPattern(preSale)).exec();
    std::optional<OrderData> found;
    while (q.next()) {
        const store::Record row = q.record();
        if (!found && sync::preSaleNumber(row.text(QStringLiteral("Documento"))) == preSale)
            found = orderOf(row);
    }
    return found;
}

// First by key, then by number for the pre-sales whose key found nothing, as
// order() looks: a pre-sale found by its key costs no search by number.
void BackOfficeLookups::prefetchOrders(const QList<std::pair<qint64, QString>>& preSales) {
    // The previous batch's answers are dropped first, so only this batch's pre-sales are answered
    // from the prefetch.
    forgetOrders();
    QList<std::pair<qint64, QString>> distinct, keyed, byNumber;
    for (const auto& preSale : preSales) {
        if (distinct.contains(preSale))
            continue;
        distinct << preSale;
        // Every distinct pre-sale gets an entry, so order() answers even one that neither pass
        // found without a statement.
        orders_.insert(preSale, {});
        if (!preSale.second.isEmpty())
            keyed << preSale;
    }
    for (qsizetype at = 0; at < keyed.size(); at += preSalesPerStatement)
        prefetchOrderChunk(keyed.mid(at, preSalesPerStatement), true);
    // Pre-sales with no key, and those whose key matched no row, go to the number pass.
    for (const auto& preSale : distinct) {
        if (!orders_.value(preSale).byKey)
            byNumber << preSale;
    }
    for (qsizetype at = 0; at < byNumber.size(); at += preSalesPerStatement)
        prefetchOrderChunk(byNumber.mid(at, preSalesPerStatement), false);
}

// One branch per pre-sale, numbered by its place, each the statement that
// orderByKey() or orderByNumber() would run; rows come in each branch's order.
void BackOfficeLookups::prefetchOrderChunk(const QList<std::pair<qint64, QString>>& preSales, bool byKey) {
    const QString condition =
        byKey ? QStringLiteral("Pedidos.Chave = :v%1") : QStringLiteral("Pedidos.Documento LIKE :v%1");
    QStringList branches;
    for (qsizetype i = 0; i < preSales.size(); ++i)
        branches << orderBranch(i) + condition.arg(i);
    store::Query& q =
        query(branches.join(QStringLiteral("\nUNION ALL\n")) + QStringLiteral("\nORDER BY 1, 2, 9"));
    for (qsizetype i = 0; i < preSales.size(); ++i) {
        const auto& [number, key] = preSales.at(i);
        q.bind(QStringLiteral("v%1").arg(i), byKey ? key : digitsPattern(number));
    }
    q.exec();
    while (q.next()) {
        const store::Record row = q.record();
        // Ramo is the branch's index in this chunk, which maps the row back to its pre-sale.
        const auto& preSale = preSales.at(row.integer(QStringLiteral("Ramo")));
        PrefetchedOrder& found = orders_[preSale];
        // Every row's key is kept, including by-number rows whose document does not read as the
        // pre-sale's number.
        found.keys << row.text(QStringLiteral("Chave"));
        if (byKey && !found.byKey)
            found.byKey = orderOf(row);
        if (!byKey && !found.byNumber &&
            sync::preSaleNumber(row.text(QStringLiteral("Documento"))) == preSale.first)
            found.byNumber = orderOf(row);
    }
}

std::optional<QStringList> BackOfficeLookups::prefetchedOrderKeys(qint64 preSale,
                                                                  const QString& orderKey) const {
    const auto found = orders_.constFind({preSale, orderKey});
    // An entry with an empty list means the prefetch saw no row for that pre-sale.
    if (found == orders_.constEnd())
        return std::nullopt;
    return found->keys;
}

void BackOfficeLookups::forgetOrders() {
    orders_.clear();
}

}  // namespace zelvar::sales

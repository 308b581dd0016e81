#include "sales/back_office_lookups.h"

#include "sync/sonumero.h"

namespace zelvar::sales {

namespace {

constexpr int productsPerStatement = 500;

const char* const orderSelect =
    "SELECT Pedidos.Chave, Pedidos.Documento, Pedidos.TpRecebimento, Pedidos.Vendedor, "
    "MovimentoPedidos.ComissVendedor, MovimentoPedidos.Vendedor Vendedor02, MovimentoPedidos.ComissVendedor2 "
    "FROM Pedidos\n"
    "INNER JOIN MovimentoPedidos ON Pedidos.Chave = MovimentoPedidos.Chave1\n"
    "WHERE Pedidos.Documento <> ',' AND ";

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

store::Query& BackOfficeLookups::query(const QString& sql) {
    auto found = queries_.find(sql);
    if (found == queries_.end())
        found = queries_.insert(sql, std::make_shared<store::Query>(backOffice_, sql));
    return **found;
}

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
    store::Query& q = query(
        QStringLiteral("SELECT Referencia, Custo, ST, Comissao FROM Cad_Produtos WHERE Produto = :Produto"));
    q.bind(QStringLiteral("Produto"), code).exec();
    ProductData data;
    if (q.next())
        data = productOf(q.record());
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
    if (!orderKey.isEmpty()) {
        if (std::optional<OrderData> found = orderByKey(orderKey))
            return found;
    }
    return orderByNumber(preSale);
}

std::optional<OrderData> BackOfficeLookups::orderByKey(const QString& orderKey) {
    store::Query& q =
        query(QString::fromLatin1(orderSelect) +
              QStringLiteral("Pedidos.Chave = :Chave ORDER BY Pedidos.Chave, MovimentoPedidos.Chave2"));
    q.bind(QStringLiteral("Chave"), orderKey).exec();
    std::optional<OrderData> found;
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
        QString::fromLatin1(orderSelect) +
        QStringLiteral("Pedidos.Documento LIKE :Digitos ORDER BY Pedidos.Chave, MovimentoPedidos.Chave2"));
    q.bind(QStringLiteral("Digitos"), digitsPattern(preSale)).exec();
    std::optional<OrderData> found;
    while (q.next()) {
        const store::Record row = q.record();
        if (!found && sync::preSaleNumber(row.text(QStringLiteral("Documento"))) == preSale)
            found = orderOf(row);
    }
    return found;
}

}  // namespace zelvar::sales

/*
 * Compares the back office's open orders with the counter's pre-sale headers in both directions.
 * Each open order's Documento must yield a header ID that exists at the counter. Then each pending
 * header that names an order must find it among the open orders by Chave. Headers are read into a
 * hash keyed by ID, so both checks are lookups.
 */
#include "audit/presale_audit.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "presale/left_out.h"
#include "presale/order_headers.h"
#include "store/positional_statement.h"
#include "store/record.h"

namespace zelvar::audit {

namespace {

struct OpenOrder {
    QString chave;
    QString documento;
};

QList<OpenOrder> openOrders(store::Connection& backOffice) {
    // Passes "1 = 1" as the condition, so every open order is read.
    store::PositionalStatement rows(backOffice, presale::openOrdersSql("1 = 1"));
    rows.exec();
    // Columns are located by name, so the select list's order in openOrdersSql does not matter
    // here.
    const int chave = rows.requiredColumn(QStringLiteral("Chave"));
    const int documento = rows.requiredColumn(QStringLiteral("Documento"));
    QList<OpenOrder> orders;
    while (rows.next())
        orders.append({store::asText(rows.value(chave)), store::asText(rows.value(documento))});
    return orders;
}

struct PreSale {
    QString order;  // PreVendaDorvak
    bool pending = false;
};

QHash<qint64, PreSale> preSales(store::Connection& counter) {
    store::PositionalStatement rows(
        counter, QStringLiteral("SELECT ID, PreVendaDorvak, SITUACAO FROM Pre_Venda_Cabecalho"));
    rows.exec();
    QHash<qint64, PreSale> headers;
    while (rows.next()) {
        headers.insert(store::asInteger(rows.value(0)),
                       {store::asText(rows.value(1)), store::asText(rows.value(2)).trimmed() == u"P"});
    }
    return headers;
}

}  // namespace

void auditPresales(store::Databases& db, AreaFindings& findings) {
    const QList<OpenOrder> orders = openOrders(db.confeccao);
    const QHash<qint64, PreSale> headers = preSales(db.balcao);
    QSet<QString> open;
    for (const OpenOrder& order : orders) {
        open.insert(order.chave);
        // A Documento with no readable header number is reported apart from a number whose header
        // is missing.
        const std::optional<qint64> id = presale::headerIdOf(order.documento);
        if (!id)
            findings.add(QStringLiteral("pedido aberto sem número de pré-venda"),
                         QStringLiteral("pedido %1 (documento \"%2\")").arg(order.chave, order.documento));
        else if (!headers.contains(*id))
            findings.add(QStringLiteral("pedido aberto sem pré-venda"),
                         QStringLiteral("pedido %1 (pré-venda %2)").arg(order.chave).arg(*id));
    }
    // QHash iterates in no fixed order. Sorting the IDs gives the same report from run to run, and
    // the lowest IDs become the examples.
    QList<qint64> ids = headers.keys();
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids) {
        const PreSale& header = headers[id];
        // Only pending headers that name an order are checked; one with an empty PreVendaDorvak
        // cannot be matched and is left out.
        if (header.pending && !header.order.isEmpty() && !open.contains(header.order))
            findings.add(QStringLiteral("pré-venda pendente sem pedido aberto"),
                         QStringLiteral("pré-venda %1 (pedido %2)").arg(id).arg(header.order));
    }
}

}  // namespace zelvar::audit

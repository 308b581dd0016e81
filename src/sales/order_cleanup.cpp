#include "sales/order_cleanup.h"

#include "sync/contar_registro.h"

namespace zelvar::sales {

namespace {

const char* const orderLineKinds = "(Tipo = 'Saída2' OR Tipo = 'ProduçãoV' OR Tipo = 'ProduçãoM')";

bool isDigits(const QString& text) {
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::unique_ptr<store::Query> prepare(store::Connection& connection, const QString& sql) {
    return std::make_unique<store::Query>(connection, sql);
}

// The pre-sale number's key forms (N) and those of the order's own key (K).
void bindForms(store::Query& query, const OrderKeyForms& number, const OrderKeyForms& key) {
    query.bind(QStringLiteral("N"), number.plain).bind(QStringLiteral("N5"), number.five);
    query.bind(QStringLiteral("K"), key.plain).bind(QStringLiteral("K5"), key.five);
}

}  // namespace

OrderKeyForms orderKeyForms(const QString& key) {
    if (!isDigits(key))
        return {key, key, key};
    const auto number = static_cast<std::int32_t>(key.toInt());
    return {QString::number(number), sync::contarRegistro(number, 5), sync::contarRegistro(number, 6)};
}

OrderCleanup::OrderCleanup(store::Connection& backOffice, const QString& ManterOS, const QDate& today)
    : backOffice_(backOffice), ManterOS_(ManterOS), today_(today) {
    const QString kinds = QString::fromUtf8(orderLineKinds);
    deletePdv_ = prepare(backOffice_,
                         QStringLiteral("DELETE FROM PDV WHERE Data = :Hoje AND (Chave1 = :N OR Chave1 = :N5 "
                                        "OR Chave1 = :N6 OR Chave1 = :K OR Chave1 = :K5 OR Chave1 = :K6)"));
    if (keepOrders()) {
        order_ = prepare(
            backOffice_,
            QStringLiteral("UPDATE Pedidos SET Atendido = 'T' WHERE (Chave = :N OR Chave = :N5 OR Chave = "
                           ":K OR Chave = :K5)"));
        lines_ = prepare(backOffice_,
                         QStringLiteral("UPDATE MovimentoPedidos SET Cancelado = 'T' WHERE %1 AND "
                                        "(Chave1 = :N OR Chave1 = :N5 OR Chave1 = :K OR Chave1 = :K5)")
                             .arg(kinds));
    } else {
        order_ = prepare(
            backOffice_,
            QStringLiteral(
                "DELETE FROM Pedidos WHERE (Chave = :N OR Chave = :N5 OR Chave = :K OR Chave = :K5)"));
        lines_ =
            prepare(backOffice_, QStringLiteral("DELETE FROM MovimentoPedidos WHERE %1 AND Chave1 NOT IN "
                                                "(SELECT Chave FROM Pedidos)")
                                     .arg(kinds));
    }
    instalments_ =
        prepare(backOffice_,
                QStringLiteral(
                    "DELETE FROM CARPedidos WHERE (Chave = :N OR Chave = :N5 OR Chave = :K OR Chave = :K5)"));
}

void OrderCleanup::tidy(qint64 preSale, const QString& orderKey) {
    if (preSale <= 0)
        return;
    const OrderKeyForms byNumber = orderKeyForms(QString::number(preSale));
    const OrderKeyForms byKey = orderKey.isEmpty() ? byNumber : orderKeyForms(orderKey);
    deletePdv_->bind(QStringLiteral("Hoje"), QDateTime(today_, QTime(0, 0)));
    bindForms(*deletePdv_, byNumber, byKey);
    deletePdv_->bind(QStringLiteral("N6"), byNumber.six).bind(QStringLiteral("K6"), byKey.six).exec();
    bindForms(*order_, byNumber, byKey);
    order_->exec();
    if (keepOrders()) {
        bindForms(*lines_, byNumber, byKey);
        lines_->exec();
    }
    bindForms(*instalments_, byNumber, byKey);
    instalments_->exec();
}

bool OrderCleanup::sweepOrphanLines() {
    if (keepOrders())
        return false;
    lines_->exec();
    return true;
}

}  // namespace zelvar::sales

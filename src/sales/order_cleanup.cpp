#include "sales/order_cleanup.h"

#include "app/contar_registro.h"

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

void bindForms(store::Query& query, const OrderKeyForms& forms) {
    query.bind(QStringLiteral("N"), forms.plain).bind(QStringLiteral("N5"), forms.five);
}

}  // namespace

OrderKeyForms orderKeyForms(const QString& key) {
    if (!isDigits(key))
        return {key, key, key};
    const auto number = static_cast<std::int32_t>(key.toInt());
    return {QString::number(number), app::contarRegistro(number, 5), app::contarRegistro(number, 6)};
}

OrderCleanup::OrderCleanup(store::Connection& backOffice, const QString& ManterOS, const QDate& today)
    : backOffice_(backOffice), ManterOS_(ManterOS), today_(today) {
    const QString kinds = QString::fromUtf8(orderLineKinds);
    deletePdv_ = prepare(backOffice_,
                         QStringLiteral("DELETE FROM PDV WHERE Data = :Hoje AND (Chave1 = :N OR Chave1 = :N5 "
                                        "OR Chave1 = :N6)"));
    if (keepOrders()) {
        order_ =
            prepare(backOffice_,
                    QStringLiteral("UPDATE Pedidos SET Atendido = 'T' WHERE (Chave = :N OR Chave = :N5)"));
        lines_ =
            prepare(backOffice_, QStringLiteral("UPDATE MovimentoPedidos SET Cancelado = 'T' WHERE %1 AND "
                                                "(Chave1 = :N OR Chave1 = :N5)")
                                     .arg(kinds));
    } else {
        order_ =
            prepare(backOffice_, QStringLiteral("DELETE FROM Pedidos WHERE (Chave = :N OR Chave = :N5)"));
        lines_ =
            prepare(backOffice_, QStringLiteral("DELETE FROM MovimentoPedidos WHERE %1 AND Chave1 NOT IN "
                                                "(SELECT Chave FROM Pedidos)")
                                     .arg(kinds));
    }
    instalments_ =
        prepare(backOffice_, QStringLiteral("DELETE FROM CARPedidos WHERE (Chave = :N OR Chave = :N5)"));
}

void OrderCleanup::tidy(qint64 preSale, const QString& orderKey) {
    if (preSale <= 0)
        return;
    const OrderKeyForms byNumber = orderKeyForms(QString::number(preSale));
    tidyForms(byNumber);
    if (!orderKey.isEmpty()) {
        const OrderKeyForms byKey = orderKeyForms(orderKey);
        if (byKey.plain != byNumber.plain || byKey.five != byNumber.five || byKey.six != byNumber.six)
            tidyForms(byKey);
    }
}

void OrderCleanup::tidyForms(const OrderKeyForms& forms) {
    deletePdv_->bind(QStringLiteral("Hoje"), QDateTime(today_, QTime(0, 0)));
    bindForms(*deletePdv_, forms);
    deletePdv_->bind(QStringLiteral("N6"), forms.six).exec();
    bindForms(*order_, forms);
    order_->exec();
    if (keepOrders()) {
        bindForms(*lines_, forms);
        lines_->exec();
    }
    bindForms(*instalments_, forms);
    instalments_->exec();
}

bool OrderCleanup::sweepOrphanLines() {
    if (keepOrders())
        return false;
    lines_->exec();
    return true;
}

}  // namespace zelvar::sales

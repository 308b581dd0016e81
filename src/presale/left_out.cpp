/*
 * Gathers the reasons pre-sale orders, items and products stayed out of the counter into one
 * report. Orders and products are reported once each, and items are reported every time.
 */
#include "presale/left_out.h"

#include <cstdint>
#include <limits>

#include "sync/sonumero.h"

namespace zelvar::presale {

// A number above the 32-bit maximum, for example 2147483648, gives no header ID.
std::optional<qint64> headerIdOf(const QString& documento) {
    const std::optional<qint64> number = sync::preSaleNumber(documento);
    if (!number || *number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return number;
}

void LeftOut::orderWithoutNumber(const QString& chave, const QString& documento) {
    order(chave, QStringLiteral("o documento \"%1\" não dá um número de pré-venda").arg(documento));
}

void LeftOut::order(const QString& chave, const QString& reason) {
    // A repeated order key adds no second message.
    if (orders_.contains(chave))
        return;
    orders_.insert(chave);
    messages_ << QStringLiteral("Pedido %1: %2; o pedido não foi para o balcão.").arg(chave, reason);
}

// Items are not deduplicated, so each call adds one line.
void LeftOut::item(const QString& chave, qint64 chave2, const QString& reason) {
    messages_ << QStringLiteral("Pedido %1, item %2: %3; o item não foi para o balcão.")
                     .arg(chave)
                     .arg(chave2)
                     .arg(reason);
}

void LeftOut::product(const QString& code, const QString& reason) {
    if (products_.contains(code))
        return;
    products_.insert(code);
    messages_ << QStringLiteral("Produto %1: %2; os itens dele não foram para o balcão.").arg(code, reason);
}

}  // namespace zelvar::presale

#include "presale/left_out.h"

namespace zelvar::presale {

void LeftOut::order(const QString& chave, const QString& reason) {
    if (orders_.contains(chave))
        return;
    orders_.insert(chave);
    messages_ << QStringLiteral("Pedido %1: %2; o pedido não foi para o balcão.").arg(chave, reason);
}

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

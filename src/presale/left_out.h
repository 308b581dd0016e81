#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvar::presale {

// The pre-sale header ID of an order: its document number (see
// sync::preSaleNumber), when the counter's integer key can hold it.
std::optional<qint64> headerIdOf(const QString& documento);

// The orders and items a run could not write, with why: reported together
// at the end of the step, which then fails though it wrote the rest.
class LeftOut {
public:
    // An order none of whose rows can be written.
    void order(const QString& chave, const QString& reason);
    // An order whose document gives no header ID.
    void orderWithoutNumber(const QString& chave, const QString& documento);
    // Whether the order was left out already (its items go with it).
    bool holdsOrder(const QString& chave) const { return orders_.contains(chave); }
    // One item of an order.
    void item(const QString& chave, qint64 chave2, const QString& reason);
    // A product the items of which cannot be written.
    void product(const QString& code, const QString& reason);
    bool holdsProduct(const QString& code) const { return products_.contains(code); }

    bool isEmpty() const { return messages_.isEmpty(); }
    // One line per order, item or product, in the order met.
    QString message() const { return messages_.join(u'\n'); }

private:
    QSet<QString> orders_;
    QSet<QString> products_;
    QStringList messages_;
};

}  // namespace zelvar::presale

/*
 * Gathers the order keys behind imported pre-sales and later removes or updates the matching
 * back-office rows with batched IN statements. tidy() adds each pre-sale's key forms to two
 * deduplicated lists. mayRemoveAnyOf() compares candidate keys loosely against the order list, and
 * flush() runs every statement for both lists and then empties them. ManterOS, fixed at
 * construction, decides whether Pedidos rows are deleted or marked, and whether the orphan-line
 * sweep is prepared at all.
 */
#include "sales/order_cleanup.h"

#include "sync/contar_registro.h"

namespace zelvar::sales {

namespace {

// This SQL condition is shared by the constructor's sweep and flush()'s cancelling update, so both
// touch the same three line kinds.
const char* const orderLineKinds = "(Tipo = 'Saída2' OR Tipo = 'ProduçãoV' OR Tipo = 'ProduçãoM')";

bool isDigits(const QString& text) {
    // Allowing at most 9 digits keeps toInt() inside std::int32_t: 999999999 fits below
    // 2147483647, while a 10-digit key is kept as text.
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A list of 1200 keys runs as statements of 500, 500 and 200 keys, so the 500-key SQL text is
// prepared once and reused.
constexpr qsizetype keysPerStatement = 500;

// A linear search keeps the first-seen order and drops repeats, such as a form equal to the plain
// key.
void addOnce(QStringList& keys, const QString& key) {
    if (!keys.contains(key))
        keys << key;
}

void addForms(QStringList& keys, const OrderKeyForms& forms, bool six) {
    addOnce(keys, forms.plain);
    addOnce(keys, forms.five);
    if (six)
        addOnce(keys, forms.six);
}

// A key as loosely as a back office may compare it: without trailing blanks,
// letter case or accents.
QString looseKey(const QString& key) {
    QString loose;
    // With decomposition, accents become separate non-spacing marks that are dropped, so "Ação "
    // becomes "acao" once case folding and the trailing-blank trim are done.
    for (QChar c : key.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            loose += c.toCaseFolded();
    }
    while (loose.endsWith(u' '))
        loose.chop(1);
    return loose;
}

// markers(3) gives ":k0, :k1, :k2", matching the "k0", "k1", "k2" names that run() binds.
QString markers(qsizetype count) {
    QStringList list;
    for (qsizetype i = 0; i < count; ++i)
        list << QStringLiteral(":k%1").arg(i);
    return list.join(QStringLiteral(", "));
}

}  // namespace

OrderKeyForms orderKeyForms(const QString& key) {
    // A key that is not digits yields the same text three times, and addOnce then keeps it once.
    if (!isDigits(key))
        return {key, key, key};
    const auto number = static_cast<std::int32_t>(key.toInt());
    return {QString::number(number), sync::contarRegistro(number, 5), sync::contarRegistro(number, 6)};
}

OrderCleanup::OrderCleanup(store::Connection& backOffice, const QString& ManterOS, const QDate& today)
    : backOffice_(backOffice), ManterOS_(ManterOS), today_(today) {
    // The sweep is prepared only when orders are deleted, and sweepOrphanLines() checks
    // keepOrders() before using it, so a null sweep_ is never reached.
    if (!keepOrders()) {
        sweep_ = std::make_unique<store::Query>(
            backOffice_, QStringLiteral("DELETE FROM MovimentoPedidos WHERE %1 AND Chave1 NOT IN "
                                        "(SELECT Chave FROM Pedidos)")
                             .arg(QString::fromUtf8(orderLineKinds)));
    }
}

void OrderCleanup::tidy(qint64 preSale, const QString& orderKey) {
    if (preSale <= 0)
        return;
    const OrderKeyForms byNumber = orderKeyForms(QString::number(preSale));
    // An empty orderKey reuses byNumber, so the loop's second pass adds nothing new.
    const OrderKeyForms byKey = orderKey.isEmpty() ? byNumber : orderKeyForms(orderKey);
    for (const OrderKeyForms& forms : {byNumber, byKey}) {
        // PDV keys take all three forms, while order keys take only plain and five.
        addForms(lineKeys_, forms, true);
        addForms(orderKeys_, forms, false);
    }
}

bool OrderCleanup::mayRemoveAnyOf(const QStringList& keys) const {
    // Only the non-kept branch of flush() deletes Pedidos rows, so with orders kept the answer is
    // always no.
    if (keepOrders() || orderKeys_.isEmpty())
        return false;
    for (const QString& key : keys) {
        const QString loose = looseKey(key);
        for (const QString& gathered : orderKeys_) {
            if (looseKey(gathered) == loose)
                return true;
        }
    }
    return false;
}

void OrderCleanup::flush() {
    // tidy() fills both lists together, so an empty orderKeys_ means nothing was gathered.
    if (orderKeys_.isEmpty())
        return;
    const QString kinds = QString::fromUtf8(orderLineKinds);
    run(QStringLiteral("DELETE FROM PDV WHERE Data = :Hoje AND Chave1"), lineKeys_, true);
    if (keepOrders()) {
        run(QStringLiteral("UPDATE Pedidos SET Atendido = 'T' WHERE Chave"), orderKeys_, false);
        run(QStringLiteral("UPDATE MovimentoPedidos SET Cancelado = 'T' WHERE %1 AND Chave1").arg(kinds),
            orderKeys_, false);
    } else {
        run(QStringLiteral("DELETE FROM Pedidos WHERE Chave"), orderKeys_, false);
    }
    run(QStringLiteral("DELETE FROM CARPedidos WHERE Chave"), orderKeys_, false);
    // This is reached only when every statement succeeded; after a throw the keys stay until
    // clear().
    clear();
}

void OrderCleanup::clear() {
    lineKeys_.clear();
    orderKeys_.clear();
}

// "head IN (keys)", a few hundred keys per statement.
void OrderCleanup::run(const QString& head, const QStringList& keys, bool today) {
    for (qsizetype start = 0; start < keys.size(); start += keysPerStatement) {
        const QStringList part = keys.mid(start, keysPerStatement);
        store::Query& query = statement(head + QStringLiteral(" IN (") + markers(part.size()) + u')');
        if (today)
            query.bind(QStringLiteral("Hoje"), QDateTime(today_, QTime(0, 0)));
        for (qsizetype i = 0; i < part.size(); ++i)
            query.bind(QStringLiteral("k%1").arg(i), part.at(i));
        query.exec();
    }
}

store::Query& OrderCleanup::statement(const QString& sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end())
        found = statements_.insert(sql, std::make_shared<store::Query>(backOffice_, sql));
    // The Query lives on the heap under its shared_ptr, so the returned reference survives a later
    // insert that rehashes statements_.
    return **found;
}

bool OrderCleanup::sweepOrphanLines() {
    if (keepOrders())
        return false;
    // This removes every line whose order is gone, including lines not gathered by this batch.
    sweep_->exec();
    return true;
}

}  // namespace zelvar::sales

/*
 * Gives each product code of a run its point-of-sale ID and records which targets already hold it.
 * place() looks a batch of codes up in the point of sale and, when given, the counter, takes back
 * counter IDs the point of sale has free, numbers the rest and flags products whose ID the counter
 * gave to another code. Numbering starts on the first place() and then continues across calls, so
 * later batches and codes placed alone by of() keep counting from where earlier ones stopped.
 */
#include "export/product_placement.h"

#include <QSqlRecord>
#include <algorithm>
#include <optional>

#include "export/staff_rows.h"
#include "store/query.h"
#include "store/value_list_query.h"

namespace zelvar::exporting {

namespace {

// The first new ID when the point of sale's table is empty or its largest ID is 0.
constexpr qint64 kFirstId = 10000;

}  // namespace

QHash<QString, qint64> findProductIds(store::Connection& connection, const QStringList& codes) {
    return idsHoldingExactly(connection, QStringLiteral("Produto"), QStringLiteral("CODIGO_INTERNO"), codes);
}

QHash<qint64, QString> findProductsById(store::Connection& connection, const QList<qint64>& ids) {
    QHash<qint64, QString> found;
    store::forEachRowIn(connection, QStringLiteral("SELECT ID, CODIGO_INTERNO FROM Produto WHERE ID"),
                        store::variantsOf(ids), [&](const store::Record& row) {
                            found.insert(row.integer(QStringLiteral("ID")),
                                         row.text(QStringLiteral("CODIGO_INTERNO")));
                        });
    return found;
}

ProductPlacement::ProductPlacement(store::Connection& pointOfSale, store::Connection* counter)
    : pointOfSale_(pointOfSale), counter_(counter) {}

void ProductPlacement::startNumbering() {
    store::Query max(pointOfSale_, QStringLiteral("SELECT MAX(ID) ID FROM Produto"));
    max.exec();
    const QVariant largest = max.next() ? max.value(QStringLiteral("ID")) : QVariant();
    // Largest ID 12345 gives 12346; NULL (no rows) or 0 gives 10000.
    next_ = (largest.isNull() || store::asInteger(largest) == 0) ? kFirstId : store::asInteger(largest) + 1;
    if (counter_) {
        // Every counter ID from next_ upwards is reserved once here, so each new point-of-sale ID
        // is free in the counter too; IDs below next_ are never handed out, as next_ only grows.
        store::Query used(*counter_, QStringLiteral("SELECT ID FROM Produto WHERE ID >= :Primeiro"));
        used.bind(QStringLiteral("Primeiro"), next_).exec();
        while (used.next())
            reserved_.insert(used.integer(QStringLiteral("ID")));
    }
    numbering_ = true;
}

qint64 ProductPlacement::nextId() {
    // E.g. next_ 10000 with 10000 and 10001 reserved returns 10002 and leaves next_ at 10003.
    while (reserved_.contains(next_))
        ++next_;
    ++newProducts_;
    return next_++;
}

// Counter IDs of products the counter holds and the point of sale lacks,
// where the point of sale has that ID free.
QHash<QString, qint64> ProductPlacement::reusableCounterIds(const QStringList& codes,
                                                            const QHash<QString, qint64>& pointOfSale,
                                                            const QHash<QString, qint64>& counter) {
    if (counter.isEmpty())
        return {};
    QList<qint64> candidates;
    for (const QString& code : codes) {
        if (!pointOfSale.contains(code) && counter.contains(code))
            candidates << counter.value(code);
    }
    // One lookup for all candidates; a counter ID the point of sale already uses for some other
    // code is not taken back, and that product gets a new ID instead.
    const QHash<qint64, QString> taken = findProductsById(pointOfSale_, candidates);
    QHash<QString, qint64> reusable;
    for (const QString& code : codes) {
        if (!pointOfSale.contains(code) && counter.contains(code) && !taken.contains(counter.value(code)))
            reusable.insert(code, counter.value(code));
    }
    return reusable;
}

void ProductPlacement::place(const QStringList& codesInOrder) {
    if (!numbering_)
        startNumbering();
    const QHash<QString, qint64> inPointOfSale = findProductIds(pointOfSale_, codesInOrder);
    const QHash<QString, qint64> inCounter =
        counter_ ? findProductIds(*counter_, codesInOrder) : QHash<QString, qint64>();
    const QHash<QString, qint64> reused = reusableCounterIds(codesInOrder, inPointOfSale, inCounter);
    // Reserved so that numbering, in this call and later ones, never hands a taken-back ID to
    // another new product.
    for (qint64 id : reused)
        reserved_.insert(id);
    placements_.reserve(placements_.size() + codesInOrder.size());
    QStringList missingFromCounter;
    for (const QString& code : codesInOrder) {
        Placement placement;
        // A code found in the point of sale keeps its ID; otherwise it takes its counter ID back
        // if free, else the next new ID, in the order of codesInOrder. Only new IDs count in
        // newProducts().
        const auto held = inPointOfSale.constFind(code);
        if (held != inPointOfSale.cend()) {
            placement.id = *held;
            placement.inPointOfSale = true;
        } else {
            const auto reusedId = reused.constFind(code);
            placement.id = reusedId != reused.cend() ? *reusedId : nextId();
        }
        placement.inCounter = inCounter.contains(code);
        // Only these can clash in the counter: new IDs skip the counter's IDs, and a taken-back ID
        // is the counter's own for that code.
        if (placement.inPointOfSale && !placement.inCounter)
            missingFromCounter << code;
        placements_.insert(code, placement);
    }
    if (counter_)
        markCounterConflicts(missingFromCounter);
}

// A product the point of sale holds and the counter lacks goes into the
// counter under the point of sale's ID, unless the counter gave that ID to
// another product. New IDs never clash: numbering skips the counter's IDs.
void ProductPlacement::markCounterConflicts(const QStringList& missingFromCounter) {
    if (missingFromCounter.isEmpty())
        return;
    QList<qint64> ids;
    ids.reserve(missingFromCounter.size());
    for (const QString& code : missingFromCounter)
        ids << placements_.value(code).id;
    // One lookup by ID; since these codes are missing from the counter, any row found under the ID
    // belongs to a different product.
    const QHash<qint64, QString> taken = findProductsById(*counter_, ids);
    for (const QString& code : missingFromCounter) {
        Placement& placement = placements_[code];
        const auto holder = taken.constFind(placement.id);
        if (holder != taken.cend()) {
            placement.counterIdTaken = true;
            placement.counterIdHolder = *holder;
        }
    }
}

Placement& ProductPlacement::of(const QString& code) {
    auto found = placements_.find(code);
    if (found != placements_.end())
        return *found;
    // A code placed alone gets the next new ID after those already handed out, since numbering
    // continues.
    place({code});
    return placements_[code];
}

}  // namespace zelvar::exporting

#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "store/connection.h"

namespace zelvar::exporting {

// Where one product of a run goes.
struct Placement {
    qint64 id = 0;                // its point-of-sale ID: found, or new
    bool inPointOfSale = false;   // the point of sale holds it: rewritten, else inserted
    bool inCounter = false;       // the counter holds it: rewritten, else inserted under id
    bool counterIdTaken = false;  // the counter holds another product under id
    QString counterIdHolder;      // that product's code
    int queuedIn = 0;             // the writer's round of queued inserts that holds it; 0 for none
};

// Finds the products of a run in the point of sale (and the counter) by their
// code and gives the new ones their IDs, reading the targets a few hundred
// codes per statement rather than once per product.
//
// A found product keeps the ID of the first point-of-sale row (in ID order)
// whose Codigo_Interno equals its code exactly. New products take, in the
// order of their codes, the point of sale's largest ID plus one and upwards
// (10000 on an empty table), skipping IDs the counter already uses, so that
// the counter can take the same ID. A product the counter holds but the
// point of sale lacks (a run stopped between the counter's commit and the
// point of sale's) takes the counter's ID back when the point of sale has it
// free, so both keep one ID.
class ProductPlacement {
public:
    // counter: nullptr when the counter is not written.
    ProductPlacement(store::Connection& pointOfSale, store::Connection* counter);

    // Places the codes of a run, listed in code order. Throws store::DbError.
    void place(const QStringList& codesInOrder);
    // The placement of a code, placing on its own a code place() did not see
    // (a product changed while the run read the selection).
    Placement& of(const QString& code);

    // Products that take a new point-of-sale ID.
    int newProducts() const { return newProducts_; }

private:
    void startNumbering();
    qint64 nextId();
    QHash<QString, qint64> reusableCounterIds(const QStringList& codes,
                                              const QHash<QString, qint64>& pointOfSale,
                                              const QHash<QString, qint64>& counter);
    // codes: those the point of sale holds and the counter lacks.
    void markCounterConflicts(const QStringList& missingFromCounter);

    store::Connection& pointOfSale_;
    store::Connection* counter_;
    QHash<QString, Placement> placements_;
    bool numbering_ = false;
    qint64 next_ = 0;
    QSet<qint64> reserved_;  // IDs at or above next_ that new products must not take
    int newProducts_ = 0;
};

// The rows of a product table whose Codigo_Interno equals one of the codes
// exactly: for each code, the smallest ID. Reads a few hundred codes per
// statement. Throws store::DbError.
QHash<QString, qint64> findProductIds(store::Connection& connection, const QStringList& codes);

// The rows of a product table with one of the IDs: ID to Codigo_Interno.
QHash<qint64, QString> findProductsById(store::Connection& connection, const QList<qint64>& ids);

}  // namespace zelvar::exporting

#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <functional>

#include "store/connection.h"
#include "store/positional_statement.h"

namespace zelvar::exporting {

// Every back-office product the till should sell, stamped or not (a product
// without a stamp gets one at the next run): on the price table, active,
// priced, with a code; in code order.
QString eligibleProductsSql();

// The back-office products the export copies: on the price table, active,
// priced, with a code, and changed after the threshold (strictly later).
class ProductSelection {
public:
    // pendingStamp: the stamp the run gives the products without one; where
    // the run leaves no stamps in Cad_Produtos (a dry run, a table the back
    // office refuses to write: see leavesStamps), those products keep no
    // stamp, and the selection takes them as stamped with it.
    ProductSelection(store::Connection& backOffice, const QDateTime& threshold,
                     const QDateTime& pendingStamp = {});

    // The selected products' codes in code order: the order in which new
    // products take their IDs. Reads the code column only. Throws
    // store::DbError.
    QStringList codes() const;

    // Hands every selected product's row (all columns; the statement stands
    // on it) to visit, in order of stamp, then code, reading a
    // page of rows at a time so that memory stays flat whatever the
    // selection's size. A product changed meanwhile may come again later with
    // its new stamp. Throws store::DbError.
    void forEach(const std::function<void(const store::PositionalStatement&)>& visit) const;

    // Rows per page.
    static constexpr int kPageRows = 5000;

private:
    // The products without a stamp, in code order, a page at a time.
    void forEachUnstamped(const std::function<void(const store::PositionalStatement&)>& visit) const;
    bool takesUnstamped() const;

    store::Connection& backOffice_;
    QDateTime threshold_;
    QDateTime pendingStamp_;
};

}  // namespace zelvar::exporting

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

// The order in which a selection hands its products over.
enum class SelectionOrder {
    // Stamp, then code: a run that commits as it goes never stores a stamp
    // past a product it has not written yet (see ProductRun).
    StampThenCode,
    // Code: the order in which new products take their IDs, for a run
    // written in one transaction.
    Code,
};

// The back-office products the export copies: on the price table, active,
// priced, with a code, and changed after the threshold (strictly later).
class ProductSelection {
public:
    // pendingStamp: the stamp the run gives the products without one; where
    // the run leaves no stamps in Cad_Produtos (a dry run, a table the back
    // office refuses to write: see leavesStamps), those products keep no
    // stamp, and the selection takes them as stamped with it.
    ProductSelection(store::Connection& backOffice, const QDateTime& threshold,
                     const QDateTime& pendingStamp = {},
                     SelectionOrder order = SelectionOrder::StampThenCode);

    // The selected products' codes in code order: the order in which new
    // products take their IDs. Reads the code column only. Throws
    // store::DbError.
    QStringList codes() const;

    // Hands every selected product's row (all columns; the statement stands
    // on it) to visit, in the selection's order, reading a page of rows at a
    // time so that memory stays flat whatever the selection's size. In stamp
    // order, a product changed meanwhile may come again later with its new
    // stamp; in code order every product comes once. Throws store::DbError.
    void forEach(const std::function<void(const store::PositionalStatement&)>& visit) const;

    // Rows per page.
    static constexpr int kPageRows = 5000;

private:
    using Visit = std::function<void(const store::PositionalStatement&)>;

    void forEachByStamp(const Visit& visit) const;
    // The products that meet conditions (the statement's text from its FROM
    // up to its order), in code order, a page at a time.
    void forEachByCode(const QString& conditions, const Visit& visit) const;
    bool takesUnstamped() const;
    // The conditions of the selection, the products without a stamp
    // included when the selection takes them.
    QString selected() const;

    store::Connection& backOffice_;
    QDateTime threshold_;
    QDateTime pendingStamp_;
    SelectionOrder order_;
};

}  // namespace zelvar::exporting

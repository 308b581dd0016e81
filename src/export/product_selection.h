#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <functional>

#include "export/positional_statement.h"
#include "store/connection.h"

namespace zelvar::exporting {

// A selected product's code and back-office stamp.
struct SelectedProduct {
    QString code;
    QDateTime stamp;  // to the second
};

// The back-office products the export copies: on the price table, active,
// priced, with a code, and changed after the threshold (strictly later).
class ProductSelection {
public:
    ProductSelection(store::Connection& backOffice, const QDateTime& threshold);

    // The selected products in code order: the order in which new products
    // take their IDs. Reads the code and stamp columns only. Throws
    // store::DbError.
    QList<SelectedProduct> products() const;

    // Hands every selected product's row (all columns; the statement stands
    // on it) and its code to visit, in order of stamp, then code, reading a
    // page of rows at a time so that memory stays flat whatever the
    // selection's size. A product changed meanwhile may come again later with
    // its new stamp. Throws store::DbError.
    void forEach(const std::function<void(const PositionalStatement&, const QString& code)>& visit) const;

    // Rows per page.
    static constexpr int kPageRows = 5000;

private:
    store::Connection& backOffice_;
    QDateTime threshold_;
};

}  // namespace zelvar::exporting

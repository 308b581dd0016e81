#pragma once

#include <QDate>
#include <QString>
#include <memory>

#include "sales/receipt.h"
#include "store/connection.h"
#include "store/query.h"

namespace zelvar::sales {

// The forms in which the order's key is looked for, as the back office may
// write it: plain, and zero-filled to 5 and to 6 digits ("00043" gives "43",
// "00043", "000043"). A key that is not made of digits is used as it is.
struct OrderKeyForms {
    QString plain;
    QString five;
    QString six;
};
OrderKeyForms orderKeyForms(const QString& key);

// Tidies the back-office order behind an imported pre-sale, on the
// back-office connection, inside the caller's transaction:
//  - its PDV rows dated today (the day of the import) and its CARPedidos rows
//    are deleted;
//  - with ManterOS "Sim" the order is marked served and its lines of the
//    kinds Saída2, ProduçãoV and ProduçãoM cancelled; otherwise the order is
//    deleted, and sweepOrphanLines() removes the lines left without an order.
// Statements are prepared once. Throws store::DbError.
class OrderCleanup {
public:
    OrderCleanup(store::Connection& backOffice, const QString& ManterOS, const QDate& today);

    // Tidies the order behind pre-sale number preSale: the order keyed in the
    // number's forms, found or not by the order lookup, and, when the lookup
    // found the order under another key (orderKey), that order too, in the
    // same statements. Does nothing without a pre-sale (preSale 0).
    void tidy(qint64 preSale, const QString& orderKey);
    // Deletes every order line of the three kinds whose order no longer
    // exists; only when orders are not kept. Returns whether it ran.
    bool sweepOrphanLines();

private:
    bool keepOrders() const { return ManterOS_ == u"Sim"; }

    store::Connection& backOffice_;
    QString ManterOS_;
    QDate today_;
    std::unique_ptr<store::Query> deletePdv_;
    std::unique_ptr<store::Query> order_;
    std::unique_ptr<store::Query> lines_;
    std::unique_ptr<store::Query> instalments_;
};

}  // namespace zelvar::sales

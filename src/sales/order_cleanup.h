#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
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

// Tidies the back-office orders behind imported pre-sales, on the
// back-office connection, inside the caller's transaction:
//  - their PDV rows dated today (the day of the import) and their CARPedidos
//    rows are deleted;
//  - with ManterOS "Sim" each order is marked served and its lines of the
//    kinds Saída2, ProduçãoV and ProduçãoM cancelled; otherwise the order is
//    deleted, and sweepOrphanLines() removes the lines left without an order.
// The orders of a batch's receipts are gathered by tidy() and tidied together
// by flush(), one statement per table, as many as their keys need. Throws
// store::DbError.
class OrderCleanup {
public:
    OrderCleanup(store::Connection& backOffice, const QString& ManterOS, const QDate& today);

    // Gathers the order behind pre-sale number preSale: the order keyed in the
    // number's forms, found or not by the order lookup, and, when the lookup
    // found the order under another key (orderKey), that order too. Does
    // nothing without a pre-sale (preSale 0).
    void tidy(qint64 preSale, const QString& orderKey);
    // Whether the orders gathered and not yet tidied may take away an order
    // keyed by one of keys (the back office compares keys ignoring letter
    // case, accents or trailing blanks, so this does too: a yes may be
    // needless, a no never wrong).
    bool mayRemoveAnyOf(const QStringList& keys) const;
    // Tidies the orders gathered since the last flush or clear.
    void flush();
    // Forgets the orders gathered (after a rollback).
    void clear();
    // Deletes every order line of the three kinds whose order no longer
    // exists; only when orders are not kept. Returns whether it ran.
    bool sweepOrphanLines();

private:
    bool keepOrders() const { return ManterOS_ == u"Sim"; }
    void run(const QString& head, const QStringList& keys, bool today);
    store::Query& statement(const QString& sql);

    store::Connection& backOffice_;
    QString ManterOS_;
    QDate today_;
    QStringList lineKeys_;   // PDV keys: every form
    QStringList orderKeys_;  // Pedidos, CARPedidos, MovimentoPedidos keys
    QHash<QString, std::shared_ptr<store::Query>> statements_;
    std::unique_ptr<store::Query> sweep_;
};

}  // namespace zelvar::sales

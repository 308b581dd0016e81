#pragma once

#include <QDateTime>
#include <QtGlobal>

#include "store/connection.h"

namespace zelvar::demo {

// How much an installation holds. The defaults make a small demo in which
// every synchronization step finds work; counts below the minimum that keeps
// the data consistent are raised to it (see generate()).
struct Scale {
    int users = 6;             // back-office users (Splash), at least 4
    int sellers = 5;           // back-office sellers (Cad_Vendedor), at least 4
    int products = 60;         // back-office products, at least 12
    int stockMovements = 300;  // back-office stock movements (Estoque)
    int clients = 24;          // back-office clients, at least 8
    int orders = 8;            // open and closed back-office orders, at least 5
    int receipts = 10;         // point-of-sale receipts waiting for import, at least 6
    int summaryDays = 4;       // days of daily fiscal summaries, at least 1
    quint64 seed = 20180111;   // the same seed and scale give the same data
    // The moment the data is made at: stamps and dates lie before it. Invalid
    // means the current time when generate() runs.
    QDateTime now;

    // 100,000 products and 1,000,000 stock movements, for benchmarks.
    static Scale benchmark();
};

// The three databases of an installation, their tables already created
// (createSchema) and empty.
struct Target {
    store::Connection& backOffice;   // Confeccao
    store::Connection& pointOfSale;  // PAF
    store::Connection& counter;      // Balcao (mini on a server)
};

// Fills the three databases with consistent data at the given scale: the
// company, users and sellers, products with their stock movements, clients,
// open orders with counter pre-sales for some, point-of-sale receipts waiting
// for import (one cancelled, some sold from pre-sales) and daily summaries.
// Writes nothing to the columns the synchronizer adds at its start-up.
// Writes in transactions; throws store::DbError on failure, leaving the rows
// of the transactions already committed.
void generate(const Target& target, const Scale& scale);

}  // namespace zelvar::demo

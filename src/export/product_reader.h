#pragma once

#include <QDateTime>
#include <QList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "export/product_selection.h"
#include "export/product_values.h"
#include "store/connection.h"

namespace zelvar::exporting {

// Reads the selected back-office products and derives their values on a
// thread of its own, over its own connection to the back office, while the
// caller writes the products read before: on a large run the reading and the
// targets' writing overlap instead of taking turns.
//
// Products come in the selection's order, a chunk at a time. The caller
// sets how far ahead the reader may run, so memory stays flat; a batch of
// the writer's ahead lets the next batch be read while the targets load and
// commit this one. Destroying the reader stops it and waits for its thread,
// whatever state it is in.
class ProductReader {
public:
    // Starts reading the products of backOffice stamped after threshold.
    // derivation's units are copied: the reader depends on nothing of the
    // caller's.
    // pendingStamp: the stamp of the products the run stamps (see
    // ProductSelection); a product read without a stamp carries it.
    // aheadProducts: how many products read may wait for the caller, rounded
    // up to whole chunks. order: see SelectionOrder.
    ProductReader(const store::Connection& backOffice, const QDateTime& threshold,
                  const DerivationContext& derivation, const QDateTime& pendingStamp = {},
                  int aheadProducts = kChunkProducts * 4,
                  SelectionOrder order = SelectionOrder::StampThenCode);
    ~ProductReader();
    ProductReader(const ProductReader&) = delete;
    ProductReader& operator=(const ProductReader&) = delete;

    // The next chunk, waiting for it; empty once every product was handed
    // out. Throws what the reading threw (store::DbError).
    QList<ProductValues> next();

    static constexpr int kChunkProducts = 500;

private:
    struct Stopped {};

    void read(std::unique_ptr<store::Connection> connection, QDateTime threshold, QDateTime pendingStamp,
              SelectionOrder order);
    // Hands a chunk over, waiting while waitingChunks_ wait; throws Stopped
    // when the reader is being destroyed.
    void handOver(QList<ProductValues> chunk);

    UnitTable units_;
    DerivationContext derivation_;
    std::size_t waitingChunks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QList<ProductValues>> chunks_;
    bool finished_ = false;  // the thread handed over its last chunk, or failed
    bool stopping_ = false;  // the reader is being destroyed
    std::exception_ptr error_;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace zelvar::exporting

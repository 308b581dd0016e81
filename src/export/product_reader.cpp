/*
 * Runs the product selection on a thread of its own, derives each row's values and queues them in
 * chunks of kChunkProducts for next(). One mutex and one condition variable guard the queue:
 * handOver waits while it is full, next waits while it is empty and the thread still runs, and
 * each wakes the other after a change. The destructor sets stopping_, so a blocked handOver throws
 * Stopped and the thread ends before join.
 */
#include "export/product_reader.h"

#include <algorithm>
#include <optional>

#include "export/product_selection.h"

namespace zelvar::exporting {

ProductReader::ProductReader(const store::Connection& backOffice, const QDateTime& threshold,
                             const DerivationContext& derivation, const QDateTime& pendingStamp,
                             int aheadProducts, SelectionOrder order)
    : units_(derivation.units ? *derivation.units : UnitTable()),
      derivation_(derivation),
      waitingChunks_(
          static_cast<std::size_t>(std::max(1, (aheadProducts + kChunkProducts - 1) / kChunkProducts))) {
    // Points the thread's derivation at the reader's own copy of the units, before the thread
    // starts.
    derivation_.units = &units_;
    // The connection from twin() moves into the thread, which owns it for its whole life.
    thread_ = std::thread(&ProductReader::read, this, backOffice.twin(), threshold, pendingStamp, order);
}

ProductReader::~ProductReader() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// The thread's whole life: the connection is opened, used and closed here.
void ProductReader::read(std::unique_ptr<store::Connection> connection, QDateTime threshold,
                         QDateTime pendingStamp, SelectionOrder order) {
    std::exception_ptr error;
    try {
        const ProductSelection selection(*connection, threshold, pendingStamp, order);
        std::optional<ProductColumns> columns;
        QList<ProductValues> chunk;
        chunk.reserve(kChunkProducts);
        selection.forEach([&](const store::PositionalStatement& row) {
            // Column positions are resolved from the first row and reused for every later one.
            if (!columns)
                columns.emplace(row);
            chunk.append(columns->derive(row, derivation_));
            if (!chunk.last().stamp.isValid() && pendingStamp.isValid()) {
                chunk.last().stamp = pendingStamp;
                chunk.last().stampOrder = stampOrderOf(pendingStamp);
            }
            if (chunk.size() >= kChunkProducts) {
                handOver(std::move(chunk));
                chunk = QList<ProductValues>();
                chunk.reserve(kChunkProducts);
            }
        });
        if (!chunk.isEmpty())
            handOver(std::move(chunk));
    } catch (const Stopped&) {
        // The reader is being destroyed: nobody waits for the rest.
    } catch (...) {
        error = std::current_exception();
    }
    // Closed on the thread that used it, before finished_ lets next() stop waiting.
    connection.reset();
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        // Stays null after Stopped or a clean end, so next() then only reports the end.
        error_ = error;
    }
    changed_.notify_all();
}

void ProductReader::handOver(QList<ProductValues> chunk) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || chunks_.size() < waitingChunks_; });
    if (stopping_)
        throw Stopped();
    chunks_.push_back(std::move(chunk));
    lock.unlock();
    changed_.notify_all();
}

QList<ProductValues> ProductReader::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !chunks_.empty() || finished_; });
    if (!chunks_.empty()) {
        QList<ProductValues> chunk = std::move(chunks_.front());
        chunks_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return chunk;
    }
    // The error surfaces only after every queued chunk was taken; without one, an empty list marks
    // the end.
    if (error_)
        std::rethrow_exception(error_);
    return {};
}

}  // namespace zelvar::exporting

#pragma once

#include "store/connection.h"

namespace zelvar::store {

// Begins a transaction on construction and rolls it back on destruction
// unless commit() was called: a step that fails half-way leaves nothing of
// the transaction behind. Keeps the connection open meanwhile.
class Transaction {
public:
    // Throws DbError(Connection) when the engine refuses to begin.
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws DbError(Statement) when the engine refuses; the transaction is
    // then rolled back.
    void commit();

private:
    Connection* connection_;
    ConnectionUse use_;
    bool open_ = false;
};

}  // namespace zelvar::store

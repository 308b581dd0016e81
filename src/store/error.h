#pragma once

#include <QString>
#include <stdexcept>

namespace zelvar::store {

// What went wrong, so the caller can tell a lost server from a refused statement.
// Connection::failure() is the one place that tells them apart for the
// engine's errors: Connection only on the engine's word that the connection
// broke.
enum class ErrorKind {
    Connection,  // the database could not be reached, the connection broke, or
                 // the work cannot go on at all (no temporary file for a load)
    Statement,   // the engine refused a statement or a fetch
    Data,        // a value could not be read, converted or bound
};

// Errors of the database layer. A step may catch a Statement or Data error of
// one item (a product, a receipt), record it and go on with the others; a
// Connection error always propagates, so that the step fails at once and the
// cycle opens the connection again at its next tick. Errors raised for a
// connection name its database at the start of the message
// (Connection::error()). what() carries the message in UTF-8.
class DbError : public std::runtime_error {
public:
    DbError(ErrorKind kind, const QString& message, const QString& statement = {});

    ErrorKind kind() const { return kind_; }
    // The engine's or the layer's own message, without the statement.
    QString message() const { return message_; }
    // The statement that failed, empty when none was involved.
    QString statement() const { return statement_; }

private:
    ErrorKind kind_;
    QString message_;
    QString statement_;
};

}  // namespace zelvar::store

#pragma once

#include <QString>
#include <stdexcept>

namespace zelvar::store {

// What went wrong, so the caller can tell a lost server from a refused statement.
enum class ErrorKind {
    Connection,  // the database could not be reached or the connection broke
    Statement,   // the engine refused a statement or a fetch
    Data,        // a value could not be read or converted
};

// Errors of the database layer. Steps let them propagate; only the cycle and
// start-up catch them. what() carries the message in UTF-8.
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

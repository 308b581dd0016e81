#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

#include "store/connection.h"

namespace zelvar::test {

// Watches the statements a connection sends (through its statement hook):
// keeps their texts in order, and makes the statements failWhen picks fail
// with failure. The log must outlive the hook: remove the hook
// (setStatementHook({})) before the log goes.
class StatementLog {
public:
    // Which statements the log sees.
    enum class Threads {
        All,        // the connection's and its twins' on other threads
        Attaching,  // only those sent on the thread that attached the log
    };
    // Picks a statement that fails, by its text and its number in the log
    // (from 0).
    using Rule = std::function<bool(const QString& sql, int index)>;
    // What a picked statement meets just before it runs; an exception it
    // throws fails the statement.
    using Failure = std::function<void(const QString& sql)>;

    StatementLog() = default;
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // Replaces the connection's statement hook with this log.
    void attach(store::Connection& connection, Threads threads = Threads::All);

    // How many statements the log saw; how many of them start with a text
    // (ignoring case and leading blanks).
    int size() const;
    int count(const QString& startingWith) const;
    QStringList statements() const;
    // Forgets the statements seen so far; numbering starts again from 0.
    void clear();

    // The statement number index; every statement from number index on.
    static Rule at(int index);
    static Rule from(int index);
    // The engine refuses the statement: DbError(Statement).
    static Failure refuse();
    // The connection drops: DbError(Connection).
    static Failure dropConnection();

    Rule failWhen;
    Failure failure = refuse();

private:
    int record(const QString& sql);

    mutable std::mutex mutex_;
    QStringList statements_;
};

}  // namespace zelvar::test

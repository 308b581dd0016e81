/*
 * Records every statement a connection passes to its statement hook in a list guarded by a mutex,
 * and can make chosen statements fail by throwing from the hook before they run. Rules pick
 * statements by their number in the log. For example, at(2) fails the third statement after attach
 * or clear, and from(size()) fails every statement sent from now on.
 */
#include "support/statement_log.h"

#include <thread>

#include "store/error.h"

namespace zelvar::test {

void StatementLog::attach(store::Connection& connection, Threads threads) {
    // The attaching thread's id is captured here. With Threads::Attaching, statements sent from
    // any other thread are neither recorded nor failed.
    connection.setStatementHook([this, threads, owner = std::this_thread::get_id()](const QString& sql) {
        if (threads == Threads::Attaching && std::this_thread::get_id() != owner)
            return;
        // The number is taken inside record's lock, so statements from several threads get
        // distinct numbers. The rule check after it runs outside the lock.
        const int index = record(sql);
        // With no failWhen set, nothing fails; failure runs only for statements the rule picks.
        if (failWhen && failWhen(sql, index))
            failure(sql);
    });
}

int StatementLog::record(const QString& sql) {
    const std::lock_guard lock(mutex_);
    statements_ << sql;
    // Returns the number the new statement got, which is 0 for the first statement after attach or
    // clear.
    return static_cast<int>(statements_.size()) - 1;
}

int StatementLog::size() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(statements_.size());
}

int StatementLog::count(const QString& startingWith) const {
    const std::lock_guard lock(mutex_);
    int n = 0;
    for (const QString& sql : statements_) {
        if (sql.trimmed().startsWith(startingWith, Qt::CaseInsensitive))
            ++n;
    }
    return n;
}

QStringList StatementLog::statements() const {
    const std::lock_guard lock(mutex_);
    return statements_;
}

void StatementLog::clear() {
    const std::lock_guard lock(mutex_);
    statements_.clear();
}

StatementLog::Rule StatementLog::at(int index) {
    return [index](const QString&, int n) { return n == index; };
}

StatementLog::Rule StatementLog::from(int index) {
    return [index](const QString&, int n) { return n >= index; };
}

StatementLog::Failure StatementLog::refuse() {
    return [](const QString& sql) {
        throw store::DbError(store::ErrorKind::Statement, QStringLiteral("falha simulada"), sql);
    };
}

StatementLog::Failure StatementLog::dropConnection() {
    return [](const QString& sql) {
        throw store::DbError(store::ErrorKind::Connection, QStringLiteral("conexão perdida (falha simulada)"),
                             sql);
    };
}

}  // namespace zelvar::test

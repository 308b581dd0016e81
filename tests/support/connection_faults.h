#pragma once

#include <QString>
#include <atomic>
#include <thread>

#include "store/connection.h"
#include "support/statement_log.h"

namespace zelvar::test {

// Ends a program's connection from another session on the MariaDB test
// server (KILL CONNECTION), as an administrator or a crashed network would.
class ConnectionKiller {
public:
    ConnectionKiller();
    ~ConnectionKiller();
    ConnectionKiller(const ConnectionKiller&) = delete;
    ConnectionKiller& operator=(const ConnectionKiller&) = delete;

    // The server's id of the connection's session, read from the client
    // library without a statement (statement hooks do not see it).
    static qint64 sessionId(const store::Connection& connection);
    // Kills the connection's session. Throws std::runtime_error when the
    // server refuses.
    void kill(const store::Connection& connection);

    // Makes the log kill the connection's session just before the
    // connection's statement number index (from 0) and attaches it. Only the
    // statements sent on this thread count: twins of the connection on other
    // threads are neither counted nor killed. The connection must outlive
    // the log's hook.
    void killBeforeStatement(StatementLog& log, store::Connection& connection, int index);

private:
    QString name_;
};

// A TCP relay in front of the MariaDB test server that can stop passing
// anything on, as a paused or cut-off server does: connections through it
// stay open and get no answer. Unfreezes by itself after a long grace period
// so that a client without timeouts ends too (and fails its test).
class FreezingRelay {
public:
    explicit FreezingRelay(int serverPort);
    ~FreezingRelay();
    FreezingRelay(const FreezingRelay&) = delete;
    FreezingRelay& operator=(const FreezingRelay&) = delete;

    int port() const { return port_; }
    void freeze() { frozen_ = true; }

private:
    void serve();
    void relay(int client);

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> frozen_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace zelvar::test

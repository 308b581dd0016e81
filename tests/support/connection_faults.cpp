/*
 * Gives tests two ways to break a MariaDB connection. ConnectionKiller keeps its own Qt SQL
 * session on the test server as root, under a name unique to each instance. It sends KILL
 * CONNECTION with the target's session id, read from the client handle, and killBeforeStatement
 * wires that kill into a StatementLog failure hook. FreezingRelay listens on a loopback port the
 * system picks. Its background thread accepts one client at a time, opens a matching server
 * connection and copies bytes both ways until a side closes, or, once frozen, passes nothing for
 * the grace period.
 */
#include "support/connection_faults.h"

#include <arpa/inet.h>
#include <mysql.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "support/engines.h"

namespace zelvar::test {

namespace {

QSqlDatabase killerDatabase(const QString& name) {
    // The false argument fetches the named connection without opening it again.
    return QSqlDatabase::database(name, false);
}

// What a frozen relay waits before passing data on again.
constexpr auto kGracePeriod = std::chrono::seconds(40);

}  // namespace

ConnectionKiller::ConnectionKiller() {
    // The shared atomic counter gives each instance its own connection name, even when instances
    // are created on several threads.
    static QAtomicInt counter;
    name_ = QStringLiteral("zelvar-test-killer-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(mysqlTestPort());
    db.setUserName(QStringLiteral("root"));
    // The session is opened at construction, so a later kill fails only when the server refuses
    // it.
    if (!db.open())
        throw std::runtime_error("the killer session could not open: " + db.lastError().text().toStdString());
}

ConnectionKiller::~ConnectionKiller() {
    killerDatabase(name_).close();
    // The temporary handle from killerDatabase is already gone by this point, so removeDatabase
    // runs with no copy of the connection left in scope.
    QSqlDatabase::removeDatabase(name_);
}

qint64 ConnectionKiller::sessionId(const store::Connection& connection) {
    const QVariant handle = connection.database().driver()->handle();
    // Both type names are accepted, since either spelling can name the client library's handle
    // type.
    if (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0)
        throw std::runtime_error(std::string("not a MariaDB connection: ") + handle.typeName());
    // The handle's data is the MYSQL pointer. mysql_thread_id gives the server-side id that KILL
    // CONNECTION takes.
    return static_cast<qint64>(mysql_thread_id(*static_cast<MYSQL* const*>(handle.constData())));
}

void ConnectionKiller::kill(const store::Connection& connection) {
    QSqlQuery query(killerDatabase(name_));
    if (!query.exec(QStringLiteral("KILL CONNECTION %1").arg(sessionId(connection))))
        throw std::runtime_error("KILL CONNECTION failed: " + query.lastError().text().toStdString());
}

void ConnectionKiller::killBeforeStatement(StatementLog& log, store::Connection& connection, int index) {
    log.failWhen = StatementLog::at(index);
    // The hook captures this object and the connection by reference, so both must outlive the
    // log's hook.
    log.failure = [this, &connection](const QString&) { kill(connection); };
    log.attach(connection, StatementLog::Threads::Attaching);
}

FreezingRelay::FreezingRelay(int serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address keeps port 0, so bind takes a free port, and getsockname then reads which one it
    // was.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the relay could not listen");
    port_ = ntohs(address.sin_port);
    // The thread starts last, after port_ and listener_ are set, so it never sees a socket that is
    // not ready.
    thread_ = std::thread([this] { serve(); });
}

FreezingRelay::~FreezingRelay() {
    // The flag is set first. serve polls every 100 ms, so it notices the flag within one cycle and
    // join returns.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

// One client at a time is enough for the tests.
void FreezingRelay::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        // One client is relayed to completion before the next accept. Further clients wait in the
        // listen backlog of 4.
        relay(client);
        ::close(client);
    }
}

void FreezingRelay::relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(serverPort_));
    // When the server refuses, relay returns and serve closes the client.
    if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(server);
        return;
    }
    // A default time point means "not yet seen frozen". The grace timer starts the first time the
    // frozen flag is seen.
    std::chrono::steady_clock::time_point frozenAt{};
    std::vector<char> buffer(1 << 16);
    while (!stopping_) {
        if (frozen_) {
            if (frozenAt == std::chrono::steady_clock::time_point{})
                frozenAt = std::chrono::steady_clock::now();
            // After the grace period, frozenAt stays set, so every later pass falls through to
            // normal copying while frozen_ stays true.
            if (std::chrono::steady_clock::now() - frozenAt < kGracePeriod) {
                // Nothing passes; a client that gave up closes its side.
                pollfd hangUp{client, POLLRDHUP, 0};
                ::poll(&hangUp, 1, 100);
                if (hangUp.revents & (POLLRDHUP | POLLHUP | POLLERR))
                    break;
                continue;
            }
        }
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(ends, 2, 100) <= 0)
            continue;
        bool closed = false;
        // A read of 0 or less, or a short write, ends the whole relay. The other side's data in
        // the same poll round is then not read.
        for (int i = 0; i < 2 && !closed; ++i) {
            if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(ends[i].fd, buffer.data(), buffer.size());
            closed = n <= 0 || ::write(ends[1 - i].fd, buffer.data(), static_cast<size_t>(n)) != n;
        }
        if (closed)
            break;
    }
    ::close(server);
}

}  // namespace zelvar::test

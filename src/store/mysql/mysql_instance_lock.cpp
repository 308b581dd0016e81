#include <memory>

#include "store/connection.h"
#include "store/error.h"
#include "store/mysql/mysql_dialect.h"
#include "store/query.h"

namespace zelvar::store {

namespace {

// A named server lock, held by a session of its own: the steps' connections
// may drop and reopen without letting the lock go. The server releases it
// when that session ends, which a dead process's session does.
class ServerLock final : public InstanceLock {
public:
    ServerLock(std::unique_ptr<Connection> session, QString name)
        : session_(std::move(session)), use_(*session_), name_(std::move(name)) {}

    ~ServerLock() override {
        try {
            Query release(*session_, QStringLiteral("SELECT RELEASE_LOCK(:Nome)"));
            release.bind(QStringLiteral("Nome"), name_).exec();
        } catch (const DbError&) {
            // The session is gone, and the lock with it.
        }
    }

    bool held() override {
        try {
            Query query(*session_, QStringLiteral("SELECT IS_USED_LOCK(:Nome) = CONNECTION_ID() Nosso"));
            query.bind(QStringLiteral("Nome"), name_).exec();
            return query.next() && query.integer(QStringLiteral("Nosso")) == 1;
        } catch (const DbError&) {
            return false;
        }
    }

private:
    std::unique_ptr<Connection> session_;
    ConnectionUse use_;
    QString name_;
};

// Lock names are at most 64 characters; database names are shorter.
QString lockName(const Connection& connection) {
    return QString(QStringLiteral("zelvar.") + connection.aliasDefinition().database).left(64);
}

QString describeHolder(Connection& session, const QString& name) {
    Query query(session, QStringLiteral("SELECT ID, HOST FROM information_schema.PROCESSLIST "
                                        "WHERE ID = IS_USED_LOCK(:Nome)"));
    query.bind(QStringLiteral("Nome"), name).exec();
    if (!query.next())
        return QStringLiteral("uma sessão que acaba de terminar");
    return QStringLiteral("a conexão %1 de %2 no servidor")
        .arg(query.text(QStringLiteral("ID")), query.text(QStringLiteral("HOST")));
}

}  // namespace

LockAttempt MysqlDialect::lockInstallation(const Connection& connection) const {
    const QString name = lockName(connection);
    auto session = connection.twin();
    session->setStatementHook({});
    session->open();
    Query take(*session, QStringLiteral("SELECT GET_LOCK(:Nome, 0) Obtido"));
    take.bind(QStringLiteral("Nome"), name).exec();
    if (take.next() && take.integer(QStringLiteral("Obtido")) == 1)
        return {std::make_unique<ServerLock>(std::move(session), name), {}};
    return {nullptr, describeHolder(*session, name)};
}

}  // namespace zelvar::store

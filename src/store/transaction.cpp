#include "store/transaction.h"

#include <QSqlError>

#include "store/error.h"

namespace zelvar::store {

Transaction::Transaction(Connection& connection) : connection_(&connection), use_(connection) {
    connection_->beforeStatement(QStringLiteral("BEGIN"));
    QSqlDatabase db = connection_->database();
    if (!db.transaction())
        throw DbError(ErrorKind::Connection, db.lastError().text(), QStringLiteral("BEGIN"));
    open_ = true;
}

Transaction::~Transaction() {
    if (open_ && connection_->isOpen())
        connection_->database().rollback();
}

void Transaction::commit() {
    connection_->beforeStatement(QStringLiteral("COMMIT"));
    QSqlDatabase db = connection_->database();
    if (!db.commit()) {
        const QString message = db.lastError().text();
        db.rollback();
        open_ = false;
        throw DbError(ErrorKind::Statement, message, QStringLiteral("COMMIT"));
    }
    open_ = false;
}

}  // namespace zelvar::store

/*
 * Creates a new, empty Paradox table from a CREATE TABLE statement. It runs the statement in a
 * throwaway in-memory SQLite database, which parses it and rejects bad statements, then copies the
 * single table that results into the folder with create::copyTables. The folder is touched only
 * under FolderWriteLock, and only after the statement has made exactly one table. Failures become
 * Statement DbErrors through refused, and busy folders become Connection errors from the lock.
 */
#include "store/paradox/folder_table.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "store/error.h"
#include "store/paradox/blob_file.h"
#include "store/paradox/create/sqlite_copy.h"
#include "store/paradox/folder_lock.h"

namespace zelvar::store::paradox {
namespace {

// A SQLite database in memory for one statement, gone with the object.
class ScratchSqlite {
public:
    ScratchSqlite()
        : name_(QStringLiteral("zelvar-new-table-") + QUuid::createUuid().toString(QUuid::Id128)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            throw DbError(ErrorKind::Connection, db.lastError().text());
    }
    ~ScratchSqlite() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    ScratchSqlite(const ScratchSqlite&) = delete;
    ScratchSqlite& operator=(const ScratchSqlite&) = delete;

    // false: the handle is returned as it is, without opening it again.
    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

DbError refused(const QString& statement, const QString& why) {
    return DbError(ErrorKind::Statement, QStringLiteral("a tabela Paradox não pôde ser criada: %1").arg(why),
                   statement);
}

}  // namespace

QString createTableInFolder(const QString& folder, const QString& statement) {
    const ScratchSqlite scratch;
    QSqlQuery create(scratch.database());
    if (!create.exec(statement))
        throw refused(statement, create.lastError().text());
    const QStringList tables = scratch.database().tables();
    // A statement that makes no table, or several, is refused before the folder is touched.
    if (tables.size() != 1)
        throw refused(statement, QStringLiteral("o comando não cria exatamente uma tabela"));
    const QString name = tables.front();
    const QString path =
        siblingFile(QDir(folder).filePath(name + QStringLiteral(".DB")), QStringLiteral("DB"));
    // The lock is taken only after the statement has proved valid. The existence check below runs
    // under the lock, so another writer of ours cannot create the table between the check and the
    // copy.
    const FolderWriteLock lock(folder);
    if (QFileInfo::exists(path))
        throw refused(statement, QStringLiteral("a pasta %1 já tem a tabela %2")
                                     .arg(QDir::toNativeSeparators(folder), QFileInfo(path).fileName()));
    try {
        create::copyTables(scratch.database(), folder, {name});
    } catch (const create::WriteError& e) {
        // Write failures from the copy are reported as Statement errors that carry the statement.
        throw refused(statement, e.message());
    }
    return path;
}

}  // namespace zelvar::store::paradox

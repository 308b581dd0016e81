/*
 * Serves a folder of Paradox .DB files through a SQLite session: configure records the folder and
 * opens an in-memory read-only database, and prepareSession checks the folder, finishes any
 * interrupted journal batch, registers each .DB file as a module table and then enables writes
 * through planTableWrite. folder_ is empty until configure runs, so the other members depend on it
 * running first. The remaining overrides map SQLite errors and folder state onto the store's
 * session behaviour.
 */
#include "store/paradox/paradox_dialect.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "store/connection.h"
#include "store/error.h"
#include "store/paradox/folder_lock.h"
#include "store/paradox/folder_table.h"
#include "store/paradox/journal.h"
#include "store/paradox/sqlite_module.h"
#include "store/paradox/table_writer.h"

namespace zelvar::store {

namespace {

// SQLite's code for a write to a read-only database.
constexpr int kSqliteReadOnly = 8;

// The folder's table files, by name as SQL finds them (letter case ignored).
QHash<QString, QString> tableFiles(const QDir& folder) {
    // Keys are lower-cased base names, so two files that differ only in letter case, such as
    // STOCK.DB and stock.db, throw because SQL could not tell them apart.
    QHash<QString, QString> files;
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        // The suffix check ignores case, so both .db and .DB files count; hidden files are listed
        // as well.
        if (file.suffix().compare(QStringLiteral("DB"), Qt::CaseInsensitive) != 0)
            continue;
        // completeBaseName keeps every dot but the last: "a.b.DB" gives the key "a.b".
        const QString key = file.completeBaseName().toLower();
        if (files.contains(key))
            throw DbError(ErrorKind::Connection,
                          QStringLiteral("a pasta %1 tem duas tabelas de mesmo nome: %2 e %3")
                              .arg(QDir::toNativeSeparators(folder.path()),
                                   QFileInfo(files.value(key)).fileName(), file.fileName()));
        files.insert(key, file.filePath());
    }
    return files;
}

// Tables a crash left half-written are not read: the batch is finished
// first, under the folder's write lock (a writer of ours that still holds it
// is finishing it itself).
void finishInterruptedWrites(const QString& folder) {
    paradox::Journal journal(folder);
    // Checked first so that a folder with no journal never takes the write lock.
    if (!QFileInfo::exists(journal.path()))
        return;
    const paradox::FolderWriteLock lock(folder);
    journal.recover();
}

}  // namespace

// User and password are ignored: a folder has no login.
void ParadoxDialect::configure(QSqlDatabase& db, const AliasDefinition& alias, const QString&,
                               const QString&) const {
    if (alias.database.isEmpty())
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("a pasta das tabelas Paradox não foi informada (Caminho)"));
    folder_ = alias.database;
    // The database itself is empty and read-only; tables come from the module, and a direct write
    // fails with the code failureText recognises.
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
}

QString ParadoxDialect::tableWriteRefusal(const QString& table) const {
    // Looked up case-insensitively; a name with no .DB file yields an empty path and so no
    // refusal.
    const QString path = tableFiles(QDir(folder_)).value(table.toLower());
    return path.isEmpty() ? QString() : paradox::tableWriteRefusal(path);
}

void ParadoxDialect::prepareSession(Connection& connection) const {
    const QFileInfo folder(folder_);
    if (!folder.isDir())
        throw DbError(ErrorKind::Connection, QStringLiteral("a pasta das tabelas Paradox %1 não existe")
                                                 .arg(QDir::toNativeSeparators(folder_)));
    if (!folder.isReadable() || !folder.isExecutable())
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("a pasta das tabelas Paradox %1 não pode ser lida")
                          .arg(QDir::toNativeSeparators(folder_)));
    // Runs before any table is registered, so no half-written batch is ever read.
    finishInterruptedWrites(folder_);
    const QHash<QString, QString> files = tableFiles(QDir(folder_));
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        try {
            paradox::createParadoxTable(connection, QFileInfo(it.value()).completeBaseName(), it.value());
        } catch (const DbError& e) {
            // Any DbError from one table is rethrown as Connection with its message and statement,
            // so a single unreadable table fails the whole session.
            throw DbError(ErrorKind::Connection, e.message(), e.statement());
        }
    }
    // Writes are enabled only after every table is registered.
    paradox::allowWrites(connection, paradox::planTableWrite);
}

// A folder that went away (a share no longer mounted) ends the session: the
// next use opens it again, and says why when it cannot.
bool ParadoxDialect::sessionAlive(const QSqlDatabase&) const {
    return QFileInfo(folder_).isDir();
}

void ParadoxDialect::createTable(Connection& connection, const QString& statement) const {
    // The new file is registered at once under its base name, so the session sees it without being
    // prepared again.
    const QString path = paradox::createTableInFolder(folder_, statement);
    paradox::createParadoxTable(connection, QFileInfo(path).completeBaseName(), path);
}

// Decided only from the driver's database text, through isFolderBusy.
bool ParadoxDialect::connectionLost(const QSqlError& error) const {
    return paradox::isFolderBusy(error.databaseText());
}

QString ParadoxDialect::failureText(const QSqlError& error) const {
    // The native code arrives as a string, so it is compared with the number's decimal text.
    if (error.nativeErrorCode() == QString::number(kSqliteReadOnly))
        return QStringLiteral(
                   "numa pasta de tabelas Paradox (tipo Standard) o programa só grava linhas das tabelas e "
                   "cria "
                   "tabelas suas; este comando não é feito (%1)")
            .arg(error.text());
    return error.text();
}

LockAttempt ParadoxDialect::lockInstallation(const Connection&) const {
    // Always throws: this dialect cannot hold the lock.
    throw DbError(ErrorKind::Connection,
                  QStringLiteral("uma pasta de tabelas Paradox não guarda a trava do sincronizador"));
}

}  // namespace zelvar::store

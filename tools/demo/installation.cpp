/*
 * Builds a demo installation either as SQLite files in a folder or as three databases on a
 * MySQL/MariaDB server, then creates their tables and fills them. Both paths write an alias file
 * in INI form first, then go through buildThroughAliases: the back office is opened through the
 * alias Retaguarda, and fillInstallation opens PAF and Balcao through the same file and calls
 * generate. The server path first drops and recreates the databases over an admin connection whose
 * alias names no database. That connection reads a throwaway alias file in a temporary folder.
 */
#include "demo/installation.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <stdexcept>

#include "demo/schema.h"
#include "store/error.h"
#include "store/query.h"

namespace zelvar::demo {

namespace {

// The flush is checked so that a write error held in QFile's buffer throws here, with the path and
// Qt's error text, and is not lost when the file closes.
void writeText(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 ||
        !file.flush()) {
        throw std::runtime_error(
            QStringLiteral("não foi possível gravar %1: %2").arg(path, file.errorString()).toStdString());
    }
}

// Each section ends with a blank line so that sections can be joined into one file. The
// multi-argument arg() fills all markers in one pass, so a value holding "%1" is not expanded
// again.
QString serverAlias(const QString& name, const ServerInstallation& server, const QString& database) {
    return QStringLiteral("[%1]\nDRIVER=MYSQL\nDATABASE=%2\nHOST=%3\nPORT=%4\nUSER NAME=%5\nPASSWORD=%6\n\n")
        .arg(name, database, server.host, QString::number(server.port), server.user, server.password);
}

// Database names are pasted unquoted into the DROP and CREATE text because identifiers cannot be
// bound. For example, "mini" passes and "my-db" throws.
void checkName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plain.match(name).hasMatch())
        throw store::DbError(store::ErrorKind::Data,
                             QStringLiteral("nome de banco de dados inválido: %1").arg(name));
}

// Each name is checked just before its own drop, so an invalid third name throws after the first
// two databases were already recreated. The temporary folder and its alias file are removed when
// scratch leaves scope.
void recreateDatabases(const ServerInstallation& server) {
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("aliases.ini"));
    writeText(path, serverAlias(QStringLiteral("Servidor"), server, QString()));
    store::Connection admin(QStringLiteral("Servidor"), true);
    admin.setAliasFile(store::AliasFile(path));
    admin.setAlias(QStringLiteral("Servidor"));
    admin.open();
    for (const QString& name : {server.backOffice, server.pointOfSale, server.counter}) {
        checkName(name);
        store::Query::execute(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        store::Query::execute(admin, QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(name));
    }
}

}  // namespace

// All three connections are opened before any table is created, so a failed open leaves every
// database untouched. The PAF and Balcao connections live only for this call, as does the Target
// passed to generate.
void fillInstallation(store::Connection& backOffice, const store::AliasFile& aliases, const Scale& scale,
                      bool createFiles) {
    store::Connection pointOfSale(QStringLiteral("PAF"), true);
    store::Connection counter(QStringLiteral("Balcao"), true);
    pointOfSale.setAlias(QStringLiteral("PAF"));
    counter.setAlias(QStringLiteral("Balcao"));
    // The caller sets the back office's alias beforehand. Only the alias file and the create flag
    // are shared here.
    for (store::Connection* c : {&backOffice, &pointOfSale, &counter}) {
        c->setAliasFile(aliases);
        c->setCreateIfMissing(createFiles);
        c->open();
    }
    createSchema(backOffice, DatabaseKind::BackOffice);
    createSchema(pointOfSale, DatabaseKind::PointOfSale);
    createSchema(counter, DatabaseKind::Counter);
    generate(Target{backOffice, pointOfSale, counter}, scale);
}

// The section names match the aliases that buildThroughAliases and fillInstallation open.
void writeSqliteAliases(const QString& dir) {
    writeText(
        QDir(dir).filePath(QStringLiteral("aliases.ini")),
        QStringLiteral("[Retaguarda]\nDRIVER=SQLITE\nDATABASE=%1\n\n"
                       "[PAF]\nDRIVER=SQLITE\nDATABASE=%2\n\n"
                       "[Balcao]\nDRIVER=SQLITE\nDATABASE=%3\n")
            .arg(QLatin1String(backOfficeFile), QLatin1String(pointOfSaleFile), QLatin1String(counterFile)));
}

void writeServerAliases(const QString& path, const ServerInstallation& server) {
    writeText(path, serverAlias(QStringLiteral("Retaguarda"), server, server.backOffice) +
                        serverAlias(QStringLiteral("PAF"), server, server.pointOfSale) +
                        serverAlias(QStringLiteral("Balcao"), server, server.counter));
}

namespace {

// Opens the three aliases of the installation, creates the tables and fills them.
void buildThroughAliases(const store::AliasFile& aliases, const Scale& scale, bool createFiles) {
    store::Connection backOffice(QStringLiteral("Confeccao"), true);
    backOffice.setAlias(QStringLiteral("Retaguarda"));
    fillInstallation(backOffice, aliases, scale, createFiles);
}

}  // namespace

// Caminho names the alias Retaguarda, so the back office reaches the same database as the alias
// file. An existing file is overwritten.
void writeConfiguration(const QString& dir) {
    writeText(QDir(dir).filePath(QStringLiteral("Tamborel.ini")),
              QStringLiteral("[BDados]\nTipo=MSSQL\nCaminho=Retaguarda\nUsuarioBD=sa\nSenhaBD=Não\n"
                             "SenhaCriptografada=Vazio\nSistema=Zelvar\n\n[Dorvak]\nManterOS=Não\n"));
}

// The -wal and -shm companions are removed too, so no leftover journal is applied to the new
// files. Removal results are ignored because the files may not exist.
void createDemoInstallation(const QString& dir, const Scale& scale) {
    QDir folder(dir);
    if (!folder.mkpath(QStringLiteral(".")))
        throw std::runtime_error(QStringLiteral("não foi possível criar a pasta %1").arg(dir).toStdString());
    for (const char* file : {backOfficeFile, pointOfSaleFile, counterFile}) {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(folder.filePath(QLatin1String(file) + QLatin1String(suffix)));
    }
    writeSqliteAliases(dir);
    writeConfiguration(dir);
    buildThroughAliases(store::AliasFile(folder.filePath(QStringLiteral("aliases.ini"))), scale, true);
}

// The databases exist once recreateDatabases returns, so files are never created (createFiles
// false).
void createServerInstallation(const ServerInstallation& server, const QString& aliasFile,
                              const Scale& scale) {
    recreateDatabases(server);
    writeServerAliases(aliasFile, server);
    buildThroughAliases(store::AliasFile(aliasFile), scale, false);
}

}  // namespace zelvar::demo

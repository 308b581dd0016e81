/*
 * Builds a demo installation whose back office lives in an existing Firebird database. It first
 * opens that database through a temporary alias file and refuses one that already holds tables.
 * Only after that check does it create the folder, delete old point of sale and counter SQLite
 * files with their -wal and -shm companions, write the alias file and the settings file, and pass
 * the open connection to fillInstallation. writeText throws std::runtime_error with the path and
 * Qt's error text if opening, writing or flushing fails.
 */
#include "demo/firebird_installation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "app/startup.h"
#include "demo/installation.h"
#include "store/alias_file.h"

namespace zelvar::demo {

namespace {

void writeText(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 ||
        !file.flush())
        throw std::runtime_error(
            QStringLiteral("não foi possível gravar %1: %2").arg(path, file.errorString()).toStdString());
}

QString backOfficeAlias(const FirebirdBackOffice& backOffice) {
    // A PASSWORD line is added only when a password is given, so an empty one leaves the line out.
    QString text = QStringLiteral("[Dorvak]\nDRIVER=INTERBASE\nSERVER NAME=%1\n").arg(backOffice.serverName);
    if (!backOffice.password.isEmpty())
        text += QStringLiteral("PASSWORD=%1\n").arg(backOffice.password);
    return text;
}

QString aliasText(const FirebirdBackOffice& backOffice) {
    // The back office section is followed by two SQLite sections naming the point of sale and
    // counter files.
    return backOfficeAlias(backOffice) +
           QStringLiteral("\n[PAF]\nDRIVER=SQLITE\nDATABASE=%1\n\n[Balcao]\nDRIVER=SQLITE\nDATABASE=%2\n")
               .arg(QLatin1String(pointOfSaleFile), QLatin1String(counterFile));
}

// The back office as start-up opens it for Tipo=Interbase.
void configure(store::Connection& connection, const FirebirdBackOffice& backOffice) {
    // The connection always logs in as SYSDBA with the program's built-in password.
    // backOffice.password reaches only the alias file.
    connection.setAlias(QStringLiteral("Dorvak"));
    connection.setParams({QStringLiteral("SERVER NAME=") + backOffice.serverName,
                          QStringLiteral("USER NAME=SYSDBA"),
                          QStringLiteral("password=") + QLatin1String(app::kFirebirdBackOfficePassword)});
}

void refuseTables(store::Connection& connection, const QString& serverName) {
    // QSql::Tables lists user tables only. Any one of them is enough to refuse the database, and
    // the error names the first one found.
    const QStringList tables = connection.database().tables(QSql::Tables);
    if (!tables.isEmpty())
        throw std::runtime_error(
            QStringLiteral("o banco %1 já tem tabelas (%2, entre outras); a retaguarda de "
                           "demonstração vai para um banco Firebird novo e vazio")
                .arg(serverName, tables.first())
                .toStdString());
}

}  // namespace

void createFirebirdDemoInstallation(const QString& dir, const FirebirdBackOffice& backOffice,
                                    const Scale& scale) {
    // A blank or whitespace-only server name is refused before any file is written or any
    // connection is opened.
    if (backOffice.serverName.trimmed().isEmpty())
        throw std::runtime_error("falta o banco Firebird da retaguarda (servidor:/caminho/arquivo.fdb)");
    // The database is looked at before anything is written in the folder.
    QTemporaryDir scratch;
    // The scratch alias file holds only the back office section. QTemporaryDir removes it when the
    // function returns.
    const QString scratchAliases = scratch.filePath(QStringLiteral("aliases.ini"));
    writeText(scratchAliases, backOfficeAlias(backOffice));
    store::Connection connection(QStringLiteral("Confeccao"), true);
    configure(connection, backOffice);
    connection.setAliasFile(store::AliasFile(scratchAliases));
    connection.open();
    refuseTables(connection, backOffice.serverName);

    QDir folder(dir);
    if (!folder.mkpath(QStringLiteral(".")))
        throw std::runtime_error(QStringLiteral("não foi possível criar a pasta %1").arg(dir).toStdString());
    // Removes stale database files together with their write-ahead log and shared-memory files, so
    // the fill starts from new ones. A file that is not there is simply not removed.
    for (const char* file : {pointOfSaleFile, counterFile}) {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(folder.filePath(QLatin1String(file) + QLatin1String(suffix)));
    }
    const QString aliases = folder.filePath(QStringLiteral("aliases.ini"));
    writeText(aliases, aliasText(backOffice));
    // The settings file names the back office as Interbase type, with the server name as its path.
    writeText(
        folder.filePath(QStringLiteral("Tamborel.ini")),
        QStringLiteral("[BDados]\nTipo=Interbase\nCaminho=%1\nSistema=Zelvar\n\n[Dorvak]\nManterOS=Não\n")
            .arg(backOffice.serverName));
    // The connection already opened is reused, now paired with the folder's own alias file.
    fillInstallation(connection, store::AliasFile(aliases), scale, true);
}

}  // namespace zelvar::demo

/*
 * Turns a SQLite demo installation into one whose back office is a folder of Paradox tables. The
 * full SQLite installation is built first. The back office's rows with no Sincronizacao are then
 * stamped, its tables are copied into the retaguarda folder, and confeccao.db and its journal
 * files are deleted. Stamping must come before the copy so the copied tables carry the stamps.
 * Deletion comes after the copy, which reads that file. Finally aliases.ini is rewritten with only
 * PAF and Balcao, and Tamborel.ini points at the folder with type Standard.
 */
#include "demo/paradox_installation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

#include "demo/installation.h"
#include "store/paradox/create/sqlite_copy.h"

namespace zelvar::demo {

namespace {

// The back office tables whose new rows the steps stamp, and the column.
constexpr const char* kStampedTables[] = {"Cad_Empresa", "Cad_Produtos", "Cad_Clientes", "Cad_Vendedor",
                                          "Splash"};

// One stamp, one day before the current moment and computed once, is shared by all listed tables.
// Only rows whose column is NULL change. A failing table throws with the driver's text, leaving
// the tables before it already updated.
void stampNewRows(QSqlDatabase& backOffice) {
    const QString stamp =
        QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const char* table : kStampedTables) {
        QSqlQuery query(backOffice);
        query.prepare(QStringLiteral("UPDATE %1 SET Sincronizacao = ? WHERE Sincronizacao IS NULL")
                          .arg(QLatin1String(table)));
        query.addBindValue(stamp);
        if (!query.exec())
            throw std::runtime_error(query.lastError().text().toStdString());
    }
}

// The QSqlDatabase handle lives in an inner scope because removeDatabase needs every handle of
// that connection name destroyed first. The distinct name keeps it apart from Qt's default
// connection.
void copyBackOffice(const QString& file, const QString& folder) {
    const QString name = QStringLiteral("demo-paradox-copy");
    {
        QSqlDatabase backOffice = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        backOffice.setDatabaseName(file);
        if (!backOffice.open())
            throw std::runtime_error(backOffice.lastError().text().toStdString());
        stampNewRows(backOffice);
        store::paradox::create::copyTables(backOffice, folder);
        backOffice.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Truncates and writes the text as UTF-8, throwing with the path when the open or the write fails.
void writeText(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error(QStringLiteral("não foi possível gravar %1").arg(path).toStdString());
}

}  // namespace

void createParadoxDemoInstallation(const QString& dir, const Scale& scale) {
    createDemoInstallation(dir, scale);
    const QDir folder(dir);
    const QString tables = folder.filePath(QLatin1String(paradoxBackOfficeFolder));
    // The table folder is made relative to the installation folder. An already existing folder
    // counts as success.
    if (!QDir().mkpath(tables))
        throw std::runtime_error(
            QStringLiteral("não foi possível criar a pasta %1").arg(tables).toStdString());
    copyBackOffice(folder.filePath(QLatin1String(backOfficeFile)), tables);
    // With the SQLite file gone, the Paradox folder is the installation's only back office.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(folder.filePath(QLatin1String(backOfficeFile) + QLatin1String(suffix)));
    // The alias file written by createDemoInstallation is replaced, so it no longer has a
    // Retaguarda alias.
    writeText(folder.filePath(QStringLiteral("aliases.ini")),
              QStringLiteral("[PAF]\nDRIVER=SQLITE\nDATABASE=%1\n\n[Balcao]\nDRIVER=SQLITE\nDATABASE=%2\n")
                  .arg(QLatin1String(pointOfSaleFile), QLatin1String(counterFile)));
    writeText(
        folder.filePath(QStringLiteral("Tamborel.ini")),
        QStringLiteral("[BDados]\nTipo=Standard\nCaminho=%1\nSistema=Zelvar\n\n[Dorvak]\nManterOS=Não\n")
            .arg(QLatin1String(paradoxBackOfficeFolder)));
}

}  // namespace zelvar::demo

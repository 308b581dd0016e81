#pragma once

#include <QString>

#include "demo/generator.h"
#include "store/connection.h"

namespace zelvar::demo {

// The database files of a SQLite installation, inside its folder.
inline constexpr const char* backOfficeFile = "confeccao.db";
inline constexpr const char* pointOfSaleFile = "paf.db";
inline constexpr const char* counterFile = "balcao.db";

// Where an installation's databases live on a MariaDB/MySQL server. The
// server must run with lower_case_table_names=1. On a server the counter
// database must be named mini: the point of sale's queries read it so.
struct ServerInstallation {
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString user = QStringLiteral("root");
    QString password;
    QString backOffice = QStringLiteral("confeccao");
    QString pointOfSale = QStringLiteral("paf");
    QString counter = QStringLiteral("mini");
};

// Makes a demo installation in folder dir (created when missing): the SQLite
// databases confeccao.db, paf.db and balcao.db with their tables, filled at the
// given scale; aliases.ini with the aliases Retaguarda, PAF and Balcao
// pointing at them; and Tamborel.ini configuring the back office through the
// alias Retaguarda. Database files already in the folder are replaced.
// Throws store::DbError for a database failure and std::runtime_error naming
// the file for a file that cannot be written.
void createDemoInstallation(const QString& dir, const Scale& scale = {});

// Makes the same installation on a server: drops and creates the three
// databases (utf8mb4), creates their tables and fills them. Writes aliasFile
// with the aliases Retaguarda, PAF and Balcao pointing at them. Throws as
// createDemoInstallation; a database name other than letters, digits and
// underscores is refused with store::DbError(Data).
void createServerInstallation(const ServerInstallation& server, const QString& aliasFile,
                              const Scale& scale = {});

// Opens the aliases PAF and Balcao and the back office (its alias or
// parameters already set) through aliases, creates the three databases'
// tables and fills them at the given scale. createFiles: SQLite files missing
// are created.
void fillInstallation(store::Connection& backOffice, const store::AliasFile& aliases, const Scale& scale,
                      bool createFiles);

// Writes the alias file of a SQLite installation in dir (relative paths).
void writeSqliteAliases(const QString& dir);
// Writes an alias file whose aliases reach the databases on the server.
void writeServerAliases(const QString& path, const ServerInstallation& server);
// Writes dir/Tamborel.ini, in UTF-8.
void writeConfiguration(const QString& dir);

}  // namespace zelvar::demo

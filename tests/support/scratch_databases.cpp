/*
 * Builds, for one test, three empty databases of the chosen engine, an alias file that describes
 * them, and a store::Databases that opens them through that file. The constructor does the work in
 * a fixed order. First it checks the temporary folder. Then it makes the databases: server
 * databases, or SQLite files plus a Firebird or ODBC back office when asked. Next comes the alias
 * file, which names those databases. Only after that is the Databases object built, configured as
 * the program configures it and, for Paradox, switched to a folder of tables. Schema creation
 * comes last, because it runs through those connections.
 */
#include "support/scratch_databases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <iterator>
#include <stdexcept>

#ifdef ZELVAR_TEST_HAVE_DEMO_SCHEMA
#include "demo/schema.h"
#endif
#include "store/paradox/create/sqlite_copy.h"

namespace zelvar::test {

namespace {

// One row of kDatabases: the alias section name, the SQLite file name relative to the temporary
// folder, and the database name on the MariaDB server. The row's index is the database number
// aliasSection takes, and 0 is the back office.
struct DatabaseNames {
    const char* alias;
    const char* sqliteFile;
    const char* serverName;
};

// Back office, point of sale, counter.
constexpr DatabaseNames kDatabases[] = {
    {"Retaguarda", "confeccao.db", "confeccao"},
    {"PAF", "paf.db", "paf"},
    {"Balcao", "balcao.db", "mini"},
};

std::runtime_error failure(const QString& what, const QSqlError& error) {
    return std::runtime_error(QString(what + QStringLiteral(": ") + error.text()).toStdString());
}

// Runs statements on a Qt connection of its own, opened and removed here, so
// that the databases under test start with no connection of the layer open.
template <typename Configure>
void runOnOwnConnection(const QString& driver, Configure configure, const QStringList& statements) {
    // Each call gets a new connection name, so set-up calls never share a registered Qt
    // connection.
    static int counter = 0;
    const QString name = QStringLiteral("zelvar-test-setup-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        configure(db);
        if (!db.open())
            throw failure(QStringLiteral("cannot open %1 set-up connection").arg(driver), db.lastError());
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            if (!query.exec(statement))
                throw failure(statement, query.lastError());
        }
        // The connection is closed and db leaves scope before removeDatabase, so Qt removes a
        // connection that nothing still holds.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

ScratchDatabases::ScratchDatabases(Engine engine, Schema schema) : engine_(engine) {
    // QTemporaryDir creates the folder when the member is constructed, so a failure shows only
    // through isValid().
    if (!folder_.isValid())
        throw std::runtime_error("cannot create a temporary folder: " + folder_.errorString().toStdString());
    if (engine_ == Engine::MariaDb) {
        createServerDatabases();
    } else {
        createSqliteFiles();
        // Firebird and ODBC still get all three SQLite files, but their confeccao.db goes unused,
        // because aliasSection points alias Retaguarda at the server database instead.
        if (engine_ == Engine::Firebird)
            firebirdBackOffice_.emplace();
        if (engine_ == Engine::Odbc)
            odbcBackOffice_.emplace();
    }
    writeAliasFile();
    // Databases reads aliases.ini here, so the file must be written first.
    databases_ = std::make_unique<store::Databases>(store::AliasFile(aliasFile()));
    databases_->confeccao.setAlias(QStringLiteral("Retaguarda"));
    // Only the back office gets a user name: SYSDBA on Firebird and root on every other engine,
    // including those whose back office is a SQLite file.
    databases_->confeccao.setParams({engine_ == Engine::Firebird ? QStringLiteral("USER NAME=SYSDBA")
                                                                 : QStringLiteral("USER NAME=root")});
    // Paradox switches the back office to a folder after the alias set-up above. The alias file
    // still maps Retaguarda to confeccao.db, which copyBackOfficeSchemaToParadox reads through
    // aliases().
    if (engine_ == Engine::Paradox)
        useParadoxBackOffice();

    if (schema == Schema::Installation)
        createSchema();
}

// The connections close before the temporary folder goes.
ScratchDatabases::~ScratchDatabases() {
    databases_.reset();
}

QString ScratchDatabases::aliasFile() const {
    return folder_.filePath(QStringLiteral("aliases.ini"));
}

QString ScratchDatabases::paradoxFolder() const {
    return folder_.filePath(QStringLiteral("retaguarda"));
}

// As start-up configures a back office of type Standard.
void ScratchDatabases::useParadoxBackOffice() {
    if (!QDir().mkpath(paradoxFolder()))
        throw std::runtime_error("cannot create " + paradoxFolder().toStdString());
    store::Connection& backOffice = databases_->confeccao;
    // The alias is cleared so that the back office is reached only through the driver and
    // parameters set below, not through aliases.ini.
    backOffice.setAlias({});
    backOffice.setDriver(QStringLiteral("STANDARD"));
    backOffice.setParams({QStringLiteral("PATH=") + paradoxFolder(), QStringLiteral("DEFAULT DRIVER=PARADOX"),
                          QStringLiteral("ENABLE BCD=FALSE")});
}

void ScratchDatabases::createSqliteFiles() {
    for (const DatabaseNames& names : kDatabases) {
        const QString path = folder_.filePath(QString::fromLatin1(names.sqliteFile));
        // The layer refuses an empty file as a missing database: writing the
        // header makes it an empty database instead.
        runOnOwnConnection(QStringLiteral("QSQLITE"), [&](QSqlDatabase& db) { db.setDatabaseName(path); },
                           {QStringLiteral("PRAGMA user_version = 1")});
        if (QFileInfo(path).size() == 0)
            throw std::runtime_error("SQLite did not write " + path.toStdString());
    }
}

void ScratchDatabases::createServerDatabases() {
    // All six statements run on one connection, each database dropped and then created again, so
    // databases left from an earlier test are replaced.
    const int port = mysqlTestPort();
    QStringList statements;
    for (const DatabaseNames& names : kDatabases) {
        const QString name = QString::fromLatin1(names.serverName);
        statements << QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)
                   << QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(name);
    }
    runOnOwnConnection(
        QStringLiteral("QMYSQL"),
        [&](QSqlDatabase& db) {
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(port);
            db.setUserName(QStringLiteral("root"));
        },
        statements);
}

QString ScratchDatabases::aliasSection(int database) const {
    const DatabaseNames& names = kDatabases[database];
    // Example: database 1 on SQLite gives the lines [PAF], DRIVER=SQLITE and DATABASE=paf.db,
    // while on MariaDB it gives DATABASE=paf with the test server's host and port.
    QString text = QStringLiteral("[%1]\n").arg(QString::fromLatin1(names.alias));
    if (engine_ == Engine::MariaDb) {
        // No USER NAME: the connection's own parameters give it. PASSWORD
        // is empty on the test server, overriding the program's own.
        return text + QStringLiteral("DRIVER=MYSQL\nDATABASE=%1\nHOST=127.0.0.1\nPORT=%2\nPASSWORD=\n")
                          .arg(QString::fromLatin1(names.serverName))
                          .arg(mysqlTestPort());
    }
    // Only database 0, the back office, can move to Firebird or ODBC; databases 1 and 2 fall
    // through to SQLite on those engines.
    if (database == 0 && firebirdBackOffice_) {
        return text + QStringLiteral("DRIVER=INTERBASE\nSERVER NAME=%1\nPASSWORD=%2\n")
                          .arg(firebirdBackOffice_->serverName(), FirebirdDatabase::password());
    }
    if (database == 0 && odbcBackOffice_)
        return text + odbcBackOffice_->aliasLines() + QStringLiteral("PASSWORD=\n");
    // Relative to the alias file's folder.
    return text + QStringLiteral("DRIVER=SQLITE\nDATABASE=%1\n").arg(QString::fromLatin1(names.sqliteFile));
}

void ScratchDatabases::writeAliasFile() {
    QString text;
    // aliasSection already ends each section with a newline, so the added one leaves a blank line
    // between sections.
    for (int database = 0; database < static_cast<int>(std::size(kDatabases)); ++database)
        text += aliasSection(database) + u'\n';
    QFile file(aliasFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write " + aliasFile().toStdString() + ": " +
                                 file.errorString().toStdString());
}

// Decided at compile time by whether the build links the demo schema.
bool ScratchDatabases::schemaAvailable() {
#ifdef ZELVAR_TEST_HAVE_DEMO_SCHEMA
    return true;
#else
    return false;
#endif
}

// A folder of tables takes no CREATE TABLE: the back office's tables are
// made in the SQLite file of alias Retaguarda and copied into the folder.
void ScratchDatabases::copyBackOfficeSchemaToParadox() {
#ifdef ZELVAR_TEST_HAVE_DEMO_SCHEMA
    // A second connection on alias Retaguarda reaches the SQLite file confeccao.db, while
    // databases_->confeccao points at the Paradox folder. The tables are created there and then
    // copied.
    store::Connection source(QStringLiteral("ConfeccaoSchema"), false);
    source.setAliasFile(aliases());
    source.setAlias(QStringLiteral("Retaguarda"));
    demo::createSchema(source, demo::DatabaseKind::BackOffice);
    const store::ConnectionUse use(source);
    store::paradox::create::copyTables(source.database(), paradoxFolder());
    // Closing the back office and forgetting its catalogue makes its next use read the folder
    // again, this time with the copied tables.
    databases_->confeccao.close();
    databases_->confeccao.forgetCatalogue();
#endif
}

void ScratchDatabases::createSchema() {
#ifdef ZELVAR_TEST_HAVE_DEMO_SCHEMA
    // The back office comes first. On Paradox its tables arrive by copy, and on every other engine
    // they are created through its own connection. The point of sale and the counter always take
    // their tables directly.
    if (engine_ == Engine::Paradox)
        copyBackOfficeSchemaToParadox();
    else
        demo::createSchema(databases_->confeccao, demo::DatabaseKind::BackOffice);
    demo::createSchema(databases_->paf, demo::DatabaseKind::PointOfSale);
    demo::createSchema(databases_->balcao, demo::DatabaseKind::Counter);
#else
    // Building without the demo schema turns Schema::Installation into a constructor failure.
    throw std::runtime_error("this build has no installation schema (target zelvar_demo missing)");
#endif
}

}  // namespace zelvar::test

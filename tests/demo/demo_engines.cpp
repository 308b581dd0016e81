/*
 * Builds a fresh demo installation for one test on either SQLite or MariaDB and wires three
 * connections to it through the installation's alias file. SQLite data goes into the temporary
 * folder, and MariaDB data goes onto the server at the port read from the environment. In both
 * cases the alias file lives in the temporary folder. The constructor must create the data before
 * the connections read the aliases and open; the destructor closes them again. addStartupColumns
 * and scalar are the helpers the tests use to change and read the opened databases.
 */
#include "demo_engines.h"

#include <QDir>

#include "demo/installation.h"
#include "store/error.h"
#include "store/query.h"

namespace zelvar::demo::testing {

// Every value other than Sqlite is named MariaDB; the tests use these names as the suffixes of
// their instance names.
std::string engineName(Engine engine) { return engine == Engine::Sqlite ? "SQLite" : "MariaDB"; }

// qEnvironmentVariableIntValue gives 0 both when the variable is unset and when it is not a
// number, and the fixtures skip MariaDB on 0.
int mariadbPort() { return qEnvironmentVariableIntValue("ZELVAR_TEST_MYSQL_PORT"); }

// The creation step writes the alias file, so it must come before any connection is given that
// file to read.
DemoInstallation::DemoInstallation(Engine engine, const Scale& scale) {
    if (engine == Engine::Sqlite) {
        createDemoInstallation(dir_.path(), scale);
    } else {
        // The server installation still writes its alias file into the temporary folder, so
        // aliasFile() is the same path for both engines.
        ServerInstallation server;
        server.port = mariadbPort();
        createServerInstallation(server, aliasFile(), scale);
    }
    // Each connection is given its own AliasFile built from the same path.
    for (store::Connection* connection : {&backOffice, &pointOfSale, &counter})
        connection->setAliasFile(store::AliasFile(aliasFile()));
    backOffice.setAlias(QStringLiteral("Retaguarda"));
    pointOfSale.setAlias(QStringLiteral("PAF"));
    // The point of sale is also given the counter's alias, which lets its queries reach counter
    // tables under the prefix mini.
    pointOfSale.setCounterAlias(QStringLiteral("Balcao"));
    counter.setAlias(QStringLiteral("Balcao"));
    // Opening happens only once each connection has its alias file and alias set.
    backOffice.open();
    pointOfSale.open();
    counter.open();
}

// This body runs before the member dir_ is destroyed, so the connections are closed before
// QTemporaryDir removes the folder that holds the SQLite files.
DemoInstallation::~DemoInstallation() {
    backOffice.close();
    pointOfSale.close();
    counter.close();
}

QString DemoInstallation::aliasFile() const { return QDir(dir_.path()).filePath(QStringLiteral("aliases.ini")); }

// Each statement runs in its own try, so one refusal does not stop the rest. On a fresh demo the
// counter already has its seven columns, so 11 − 7 = 4 are taken, and a second call takes 0.
int DemoInstallation::addStartupColumns() {
    const QList<std::pair<store::Connection*, QString>> statements{
        {&counter, QStringLiteral("ALTER TABLE Pessoa ADD ClienteDorvak Varchar(5)")},
        {&counter, QStringLiteral("ALTER TABLE Pessoa ADD SincronizacaoDorvak DateTime")},
        {&counter, QStringLiteral("ALTER TABLE Pre_Venda_Cabecalho ADD PreVendaDorvak Varchar(6)")},
        {&counter, QStringLiteral("ALTER TABLE Pre_Venda_Cabecalho ADD SincronizacaoDorvak DateTime")},
        {&counter, QStringLiteral("ALTER TABLE Pre_Venda_Detalhe ADD PreVendaDorvak Integer")},
        {&counter, QStringLiteral("ALTER TABLE Pre_Venda_Detalhe ADD Lote Varchar(20)")},
        {&counter, QStringLiteral("ALTER TABLE Pre_Venda_Detalhe ADD SincronizacaoDorvak DateTime")},
        {&pointOfSale, QStringLiteral("ALTER TABLE ECF_Funcionario ADD SincronizacaoDorvak DateTime")},
        {&pointOfSale, QStringLiteral("ALTER TABLE ECF_Operador ADD SincronizacaoDorvak DateTime")},
        {&pointOfSale, QStringLiteral("ALTER TABLE ecf_venda_detalhe ADD SincronizacaoCancelado Varchar(1)")},
        {&pointOfSale, QStringLiteral("ALTER Table ECF_tipo_Pagamento Add CodigoDorvak Varchar(2)")},
    };
    int taken = 0;
    for (const auto& [connection, sql] : statements) {
        try {
            store::Query::execute(*connection, sql);
            ++taken;
        } catch (const store::DbError&) {
            // As at start-up: a column that exists already is refused.
        }
        // The cached catalogue is dropped whether or not the statement took, so a later table() or
        // column() lookup sees any added column.
        connection->forgetCatalogue();
    }
    return taken;
}

// No row and a first value of 0 both give 0, and a NULL value also converts to 0.
qint64 scalar(store::Connection& connection, const QString& sql) {
    store::Query query(connection, sql);
    query.exec();
    if (!query.next())
        return 0;
    return query.record().qtRecord().value(0).toLongLong();
}

}  // namespace zelvar::demo::testing

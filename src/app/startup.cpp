/*
 * Runs the start-up sequence against the shared AppState and reports through a StartupUi. It also
 * builds the messages shown when a connection fails. run() fixes the order: leftover cleanup,
 * autostart, configuration and connections, the installation lock, schema changes, hiding the
 * window with the tray icon, and then the daily import. An exception that escapes any step shows
 * the error box, marks unexpectedError and skips the rest. Each call resets outcome_, so one
 * StartUp can be run again.
 */
#include "app/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <exception>
#include <utility>

#include "app/autostart.h"
#include "app/cycle.h"
#include "app/exposed_secrets.h"
#include "app/installation_number.h"
#include "app/instance_guard.h"
#include "app/schema_upgrade.h"
#include "app/senha.h"
#include "store/alias_file.h"
#include "store/bulk_load.h"
#include "store/error.h"

namespace zelvar::app {

// The first line of each start-up message; message() appends the error to it.
const QString StartUp::kAutostartMessage =
    QStringLiteral("Não foi possível adicionar início automático ao registro, criar manualmente");
const QString StartUp::kBackOfficeMessage =
    QStringLiteral("Sincronização impossível, falha ao acessar BD de retaguarda");
const QString StartUp::kPointOfSaleMessage =
    QStringLiteral("Sincronização impossível, falha ao acessar BD do PAF");
const QString StartUp::kCounterMessage =
    QStringLiteral("Sincronização impossível, falha ao acessar BD do Balcão");

// For example, kCounterMessage with error "timeout" gives that text, then "\r\n\r\n", then "Erro:
// timeout".
QString StartUp::message(const QString& text, const QString& error) {
    return text + QStringLiteral("\r\n\r\nErro: ") + error;
}

StartUp::StartUp(AppState& state, StartupUi& ui) : state_(state), ui_(ui) {}

StartupOutcome StartUp::run() {
    // Counters and flags start afresh on every call.
    outcome_ = {};
    try {
        // Bulk-load files a killed run left behind hold store data: they go first.
        store::BulkLoad::removeLeftovers();
        // A failing autostart registration shows a message and counts it, but start-up goes on.
        if (registersAutostart_)
            registerAutostart();
        openDatabases();
        store::Databases& db = state_.databases;
        // When locked out, windowHidden stays false and no schema change, tray icon or import
        // happens.
        if (lockedOutByAnotherSynchronizer())
            return outcome_;
        upgradeSchemas();
        ui_.keepWindowHidden();
        outcome_.windowHidden = true;
        ui_.addTrayIcon();
        // Runs only if the back office still counts as available after the opens and an import was
        // set; its own exceptions land in the catch below.
        if (db.ConfeccaoAtivo && dailySummaries_)
            dailySummaries_();
    } catch (const std::exception& e) {
        outcome_.unexpectedError = true;
        // Only std::exception is caught; messagesShown already counts the messages shown before
        // the failure.
        ui_.showError(errorBoxText(errorMessage(e)));
    }
    return outcome_;
}

// Same configuration and connections as run(), with the same error handling, without anything that
// writes.
StartupOutcome StartUp::openForReading() {
    outcome_ = {};
    try {
        openDatabases();
    } catch (const std::exception& e) {
        outcome_.unexpectedError = true;
        ui_.showError(errorBoxText(errorMessage(e)));
    }
    return outcome_;
}

void StartUp::openDatabases() {
    readConfiguration();
    configureBackOffice();
    store::Databases& db = state_.databases;
    // The back office must be configured and opened before the installation number is read from
    // it. A read error there propagates, so run() marks unexpectedError.
    openOrClear(db.confeccao, db.ConfeccaoAtivo, kBackOfficeMessage);
    if (db.ConfeccaoAtivo)
        state_.NFECF = readInstallationNumber(db.confeccao);
    openOrClear(db.paf, db.PAFAtivo, kPointOfSaleMessage);
    openOrClear(db.balcao, db.BalcaoAtivo, kCounterMessage);
    // paf2 uses the point of sale's flag: if paf opened but paf2 fails, PAFAtivo is cleared.
    // openOrClear never sets a flag back to true.
    openOrClear(db.paf2, db.PAFAtivo, kPointOfSaleMessage);
}

void StartUp::registerAutostart() {
    try {
        // An empty executable path falls back to the running program's own file.
        const QString executable =
            executablePath_.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath_;
        Autostart::ensureEntry(executable, QDir::currentPath());
    } catch (const std::exception& e) {
        ++outcome_.messagesShown;
        ui_.showMessage(message(kAutostartMessage, errorMessage(e)));
    }
}

void StartUp::readConfiguration() {
    const QString path = configurationPath_.isEmpty() ? Configuracao::defaultPath() : configurationPath_;
    // Records the native path only when the file is absent, and keeps empty otherwise; explained()
    // adds it to back-office errors. Configuracao::read still runs on the missing path.
    missingConfiguration_ = QFileInfo::exists(path) ? QString() : QDir::toNativeSeparators(path);
    state_.config = Configuracao::read(path);
    state_.ManterOS = state_.config.ManterOS;
    warnOfExposedSecrets(path);
}

void StartUp::warnOfExposedSecrets(const QString& configurationPath) {
    // Checks two files: the configuration under SenhaCriptografada of group BDados (with "Vazio"
    // passed too), and the point of sale's alias file under PASSWORD.
    const std::pair<QString, SecretKey> files[] = {
        {configurationPath,
         {QStringLiteral("BDados"), QStringLiteral("SenhaCriptografada"), QStringLiteral("Vazio")}},
        {state_.databases.paf.aliasFile().locate(), {{}, QStringLiteral("PASSWORD"), {}}},
    };
    for (const auto& [path, key] : files) {
        if (const std::optional<QString> warning = exposedSecretWarning(path, key)) {
            // Each warning is counted and shown separately; warnings never stop start-up.
            ++outcome_.warnings;
            ui_.showWarning(*warning);
        }
    }
}

void StartupUi::showWarning(const QString& text) {
    // The default writes the warning to standard error; an interface may override it.
    QTextStream(stderr) << text << Qt::endl;
}

void StartUp::configureBackOffice() {
    const Configuracao& c = state_.config;
    // "Vazio" means no stored password. Any other text is decoded here, and a malformed group
    // throws std::invalid_argument out of start-up.
    const QString password =
        c.SenhaCriptografada != u"Vazio" ? DescriptografarSenha(c.SenhaCriptografada) : QString();
    store::Connection& confeccao = state_.databases.confeccao;
    // Closing and clearing the params first means a second run starts from the same state. For an
    // unrecognised Tipo the connection is left closed with empty params, keeping its earlier alias
    // and driver.
    confeccao.close();
    confeccao.setParams({});
    if (c.Tipo == u"Standard") {
        confeccao.setAlias({});
        confeccao.setDriver(QStringLiteral("STANDARD"));
        confeccao.setParams({QStringLiteral("PATH=") + c.Caminho, QStringLiteral("DEFAULT DRIVER=PARADOX"),
                             QStringLiteral("ENABLE BCD=FALSE")});
    } else if (c.Tipo == u"Interbase") {
        confeccao.setAlias(QStringLiteral("Dorvak"));
        // The server name comes from Caminho and the password from the built-in constant; the
        // decoded password is not used for this kind.
        confeccao.setParams({QStringLiteral("SERVER NAME=") + c.Caminho, QStringLiteral("USER NAME=SYSDBA"),
                             QStringLiteral("password=") + QLatin1String(kFirebirdBackOfficePassword)});
    } else if (c.Tipo == u"MSSQL") {
        // For MSSQL, Caminho is the alias name, not a path; the password is sent only when SenhaBD
        // is exactly "Sim".
        confeccao.setAlias(c.Caminho);
        QStringList params{QStringLiteral("USER NAME=") + c.UsuarioBD};
        if (c.SenhaBD == u"Sim")
            params << QStringLiteral("password=") + password;
        confeccao.setParams(params);
    }
}

void StartUp::openOrClear(store::Connection& connection, bool& flag, const QString& text) {
    try {
        // Only store::DbError is turned into a message and a cleared flag; any other exception
        // propagates to the caller's catch.
        connection.open();
    } catch (const store::DbError& e) {
        ++outcome_.messagesShown;
        // The message is the start-up text for this database, then the error, explained with hints
        // for the back office.
        ui_.showMessage(message(text, explained(connection, e.message())));
        flag = false;
    }
}

// A back office that fails to open with the default settings is most often a
// program started outside its installation's folder: say so first. A Firebird
// or SQL Server back office needs an alias the installer may not have
// written: say which.
QString StartUp::explained(const store::Connection& connection, const QString& error) const {
    // Only the back office gets the hints; other connections show the raw error.
    if (&connection != &state_.databases.confeccao)
        return error;
    // The result reads: missing-configuration sentence (when the file was absent), then the error,
    // then the alias hint.
    const QString text = error + missingAliasHint(connection);
    if (missingConfiguration_.isEmpty())
        return text;
    return QStringLiteral(
               "Tamborel.ini não foi encontrado na pasta atual (procurado em %1); usadas as "
               "configurações padrão. %2")
        .arg(missingConfiguration_, text);
}

QString StartUp::missingAliasHint(const store::Connection& connection) const {
    const QString& kind = state_.config.Tipo;
    // Only the Interbase and MSSQL kinds go through an alias; others get no hint.
    if (kind != u"Interbase" && kind != u"MSSQL")
        return {};
    // An MSSQL alias is empty when Caminho was empty, so the hint points at Caminho before any
    // alias lookup.
    if (kind == u"MSSQL" && connection.alias().isEmpty())
        return QStringLiteral(
            ": para Tipo=MSSQL, Caminho dá o nome do alias da retaguarda no arquivo de aliases");
    // A defined alias means the failure lies elsewhere, so no hint is added.
    if (connection.aliasFile().defines(connection.alias()))
        return {};
    if (kind == u"Interbase") {
        return QStringLiteral(
                   ": para Tipo=Interbase, acrescente [%1] com DRIVER=INTERBASE ao arquivo de "
                   "aliases (o banco vem de Caminho: servidor:/caminho/arquivo.fdb)")
            .arg(connection.alias());
    }
    return QStringLiteral(
               ": para Tipo=MSSQL, acrescente [%1] ao arquivo de aliases, com DRIVER=ODBC e "
               "ODBC DRIVER=FreeTDS, SERVER NAME, PORT e DATABASE (ou ODBC DSN=, uma fonte de "
               "dados ODBC)")
        .arg(connection.alias());
}

bool StartUp::lockedOutByAnotherSynchronizer() {
    // No lock is taken when the caller did not ask for one or when the point of sale is not
    // available.
    if (!holdsInstallation_ || !state_.databases.PAFAtivo)
        return false;
    // A lock that could not be asked for is asked again before the first tick runs a step.
    const std::optional<LockRefusal> refusal = holdInstallation(state_);
    // Only a lock another synchronizer holds ends start-up; a failed request lets it go on.
    if (!refusal || !refusal->heldElsewhere)
        return false;
    outcome_.lockedOut = true;
    ui_.showError(refusal->message);
    return true;
}

void StartUp::upgradeSchemas() {
    store::Databases& db = state_.databases;
    // Counter changes and its buttons follow only when the counter opened; enableCounterButtons
    // comes after the columns exist.
    if (db.BalcaoAtivo) {
        upgradeCounterSchema(db);
        ui_.enableCounterButtons();
    }
    // Runs whatever PAFAtivo says; each failing statement is swallowed on its own.
    upgradePointOfSaleSchema(db);
}

}  // namespace zelvar::app

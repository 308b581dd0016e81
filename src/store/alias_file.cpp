/*
 * Reads alias definitions from an INI file picked among candidate paths and turns one alias
 * section into an AliasDefinition. installed() fixes the candidates once. locate() picks the file
 * again at each call, so defines() and find() each reload the file. find() throws
 * DbError(Connection) when there is no file or no section, and refuses malformed timeouts through
 * seconds().
 */
#include "store/alias_file.h"

#include <QDir>
#include <QFileInfo>

#include "store/error.h"
#include "store/ini_file.h"

namespace zelvar::store {

namespace {

// A positive whole number of seconds, 0 when the key is absent; anything else
// is refused, as a typo would otherwise silently leave no limit.
int seconds(const IniFile& ini, const QString& alias, const QString& key) {
    const std::optional<QString> text = ini.find(alias, key);
    // An absent or blank key gives 0, which the definition reads as the engine's default.
    if (!text || text->trimmed().isEmpty())
        return 0;
    bool ok = false;
    // Parses the trimmed text: " 30 " gives 30. "30s", "0" or "-5" throws, and the message quotes
    // the text untrimmed.
    const int value = text->trimmed().toInt(&ok);
    if (!ok || value <= 0) {
        throw DbError(
            ErrorKind::Connection,
            QStringLiteral("Alias \"%1\": %2=%3 não é um número de segundos").arg(alias, key, *text));
    }
    return value;
}

}  // namespace

AliasFile::AliasFile(const QString& path) : paths_{path} {}

AliasFile AliasFile::installed() {
    AliasFile file;
    const QString fromEnvironment = qEnvironmentVariable("ZELVAR_ALIASES");
    // An empty variable counts as unset and adds no candidate.
    if (!fromEnvironment.isEmpty())
        file.paths_ << fromEnvironment;
    file.paths_ << QDir::current().absoluteFilePath(QStringLiteral("aliases.ini"))
                << QStringLiteral("/etc/zelvar/aliases.ini");
    return file;
}

QString AliasFile::locate() const {
    for (const QString& path : paths_) {
        // The first candidate that is a regular file wins; a directory at a candidate path is
        // skipped.
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool AliasFile::defines(const QString& alias) const {
    const QString path = locate();
    // With no file, returns false without reading anything.
    return !path.isEmpty() && IniFile::load(path).hasSection(alias);
}

AliasDefinition AliasFile::find(const QString& alias) const {
    const QString path = locate();
    if (path.isEmpty()) {
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("Alias \"%1\" não encontrado: nenhum arquivo de aliases (%2)")
                          .arg(alias, paths_.join(QStringLiteral(", "))));
    }
    const IniFile ini = IniFile::load(path);
    if (!ini.hasSection(alias)) {
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("Alias \"%1\" não encontrado em %2").arg(alias, path));
    }
    AliasDefinition def;
    def.name = alias;
    def.sourceFile = path;
    def.driver = ini.value(alias, QStringLiteral("DRIVER")).trimmed().toUpper();
    def.database = ini.value(alias, QStringLiteral("DATABASE"));
    def.host = ini.value(alias, QStringLiteral("HOST"), QStringLiteral("127.0.0.1"));
    // toInt gives 0 for an absent or non-numeric PORT, which means the engine's default.
    def.port = ini.value(alias, QStringLiteral("PORT")).toInt();
    def.serverName = ini.value(alias, QStringLiteral("SERVER NAME")).trimmed();
    // The key's presence sets the flag, so an empty "USER NAME=" still counts as given.
    if (auto user = ini.find(alias, QStringLiteral("USER NAME"))) {
        def.userName = *user;
        def.hasUserName = true;
    }
    if (auto password = ini.find(alias, QStringLiteral("PASSWORD"))) {
        def.password = *password;
        def.hasPassword = true;
    }
    // A bad timeout throws here, failing the whole find rather than yielding a partial definition.
    def.connectTimeout = seconds(ini, alias, QStringLiteral("CONNECT TIMEOUT"));
    def.readTimeout = seconds(ini, alias, QStringLiteral("READ TIMEOUT"));
    def.writeTimeout = seconds(ini, alias, QStringLiteral("WRITE TIMEOUT"));
    def.odbcDsn = ini.value(alias, QStringLiteral("ODBC DSN")).trimmed();
    def.odbcDriver = ini.value(alias, QStringLiteral("ODBC DRIVER")).trimmed();
    def.odbcOptions = ini.value(alias, QStringLiteral("ODBC OPTIONS")).trimmed();
    return def;
}

}  // namespace zelvar::store

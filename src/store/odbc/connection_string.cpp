/*
 * Builds the text Qt's ODBC driver takes as its database name for an alias. It starts with a DSN
 * key or the DRIVER, SERVER and PORT keys, then adds DATABASE, UID and PWD when set, then the
 * alias's options unbraced, all joined with semicolons. The alias must name exactly one of a data
 * source and a driver, and the text must not hold ".dsn"; otherwise it throws.
 */
#include "store/odbc/connection_string.h"

#include <QStringList>

#include "store/error.h"

namespace zelvar::store {

namespace {

// Only builds the error, with the alias's name before the reason; each caller throws it.
DbError refused(const AliasDefinition& alias, const QString& why) {
    return DbError(ErrorKind::Connection, QStringLiteral("Alias \"%1\": %2").arg(alias.name, why));
}

// The keys after the data source or the driver, each value braced.
QStringList credentialKeys(const AliasDefinition& alias, const QString& user, const QString& password) {
    QStringList keys;
    if (!alias.database.isEmpty())
        keys << QStringLiteral("DATABASE=") + odbcBraced(alias.database);
    if (!user.isEmpty())
        keys << QStringLiteral("UID=") + odbcBraced(user);
    if (!password.isEmpty())
        keys << QStringLiteral("PWD=") + odbcBraced(password);
    return keys;
}

QStringList driverKeys(const AliasDefinition& alias) {
    // SERVER NAME wins over HOST: serverName "" and host "db1" give SERVER={db1}, and with both
    // empty SERVER is left out.
    const QString server = alias.serverName.isEmpty() ? alias.host : alias.serverName;
    QStringList keys{QStringLiteral("DRIVER=") + odbcBraced(alias.odbcDriver)};
    if (!server.isEmpty())
        keys << QStringLiteral("SERVER=") + odbcBraced(server);
    if (alias.port > 0)
        keys << QStringLiteral("PORT=%1").arg(alias.port);
    return keys;
}

// Qt's driver passes a text that holds "DRIVER=" or "SERVER=" as it stands
// and puts "DSN=" before any other.
bool passedAsItStands(const QString& text) {
    return text.contains(QStringLiteral("DRIVER="), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("SERVER="), Qt::CaseInsensitive);
}

}  // namespace

QString odbcBraced(const QString& value) {
    QString text = value;
    // Doubling keeps a closing brace inside the value: "a}b" becomes "{a}}b}".
    text.replace(u'}', QStringLiteral("}}"));
    return u'{' + text + u'}';
}

QString odbcConnectionString(const AliasDefinition& alias, const QString& user, const QString& password) {
    // Equal emptiness means both are set or both are missing, and either case is refused.
    if (alias.odbcDsn.isEmpty() == alias.odbcDriver.isEmpty()) {
        throw refused(alias, QStringLiteral("DRIVER=ODBC pede ODBC DSN= (uma fonte de dados da configuração "
                                            "ODBC) ou ODBC DRIVER= (o driver, como FreeTDS, com SERVER NAME "
                                            "ou HOST, PORT e DATABASE), um dos dois"));
    }
    QStringList keys = alias.odbcDsn.isEmpty()
                           ? driverKeys(alias)
                           : QStringList{QStringLiteral("DSN=") + odbcBraced(alias.odbcDsn)};
    keys << credentialKeys(alias, user, password);
    if (!alias.odbcOptions.isEmpty())
        keys << alias.odbcOptions;
    QString text = keys.join(u';');
    // The check runs on the joined text, so it covers the names, the credentials and the options
    // alike.
    if (text.contains(QStringLiteral(".dsn"), Qt::CaseInsensitive)) {
        throw refused(alias,
                      QStringLiteral("a conexão ODBC não pode conter \".dsn\" (no nome, no usuário, na "
                                     "senha ou em ODBC OPTIONS): o driver Qt a tomaria por um arquivo "
                                     "de fonte de dados"));
    }
    // Example: DSN Loja and user u join to "DSN={Loja};UID={u}". That holds neither DRIVER= nor
    // SERVER=, so its first four characters go and Qt's driver puts its own DSN= back. With
    // SERVER= in the options, the text stays whole.
    if (!alias.odbcDsn.isEmpty() && !passedAsItStands(text))
        text.remove(0, QStringLiteral("DSN=").size());
    return text;
}

}  // namespace zelvar::store

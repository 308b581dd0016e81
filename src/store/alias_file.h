#pragma once

#include <QString>
#include <QStringList>

namespace zelvar::store {

// One alias of the alias file: which engine and which database a named
// connection reaches. Kept outside the program, as the stores' installers
// configure it per machine.
struct AliasDefinition {
    QString name;
    QString driver;    // SQLITE or MYSQL (upper case)
    QString database;  // SQLite: absolute file path; server: database name
    QString host;      // default 127.0.0.1
    int port = 0;      // 0: the engine's default
    QString userName;  // empty unless the alias sets USER NAME
    QString password;  // empty unless the alias sets PASSWORD
    bool hasUserName = false;
    bool hasPassword = false;
    // Seconds a server may take to accept the connection, to answer, to take
    // what is sent (CONNECT TIMEOUT, READ TIMEOUT, WRITE TIMEOUT); 0: the
    // engine's default of this program.
    int connectTimeout = 0;
    int readTimeout = 0;
    int writeTimeout = 0;
    QString sourceFile;  // the alias file it came from
};

// Finds aliases in the alias file: $ZELVAR_ALIASES, else aliases.ini in the
// current directory, else /etc/zelvar/aliases.ini (the first that exists).
class AliasFile {
public:
    // The candidate paths in search order.
    static QStringList searchPaths();
    // The path in use, or empty when none of the candidates exists.
    static QString locate();
    // The alias of that name. Throws DbError(Connection) naming the alias and
    // the files looked at when no file exists or the file lacks the alias.
    static AliasDefinition find(const QString& alias);
};

}  // namespace zelvar::store

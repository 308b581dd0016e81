#pragma once

#include <QString>
#include <QStringList>

namespace zelvar::store {

// One alias of the alias file: which engine and which database a named
// connection reaches. Kept outside the program, as the stores' installers
// configure it per machine.
struct AliasDefinition {
    QString name;
    QString driver;    // SQLITE, MYSQL, INTERBASE or ODBC (upper case)
    QString database;  // as the file gives it (a file engine's dialect resolves a relative path)
    QString host;      // default 127.0.0.1
    // Where a server finds the database, as SERVER NAME gives it (the
    // connection's own parameter first, else the alias's); see the dialect.
    QString serverName;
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
    // ODBC: a data source name of the ODBC configuration (ODBC DSN), or the
    // driver (ODBC DRIVER: a name of the driver configuration or a library's
    // path) with the server of SERVER NAME or HOST; further KEY=value pairs of
    // the connection string as they stand (ODBC OPTIONS).
    QString odbcDsn;
    QString odbcDriver;
    QString odbcOptions;
    QString sourceFile;  // the alias file it came from
};

// The alias file of an installation: the aliases of its databases, in the
// first of its candidate paths that exists, looked for at every find (an
// installer may write the file while the program runs). The program decides
// the candidates once at start (installed()); tests give their own file.
class AliasFile {
public:
    // No alias file: every find fails.
    AliasFile() = default;
    // One file.
    explicit AliasFile(const QString& path);
    // The installation's: $ZELVAR_ALIASES when set, else aliases.ini in the
    // current directory, else /etc/zelvar/aliases.ini. Reads the environment
    // and the current directory now, not at each find.
    static AliasFile installed();

    // The candidate paths in search order.
    const QStringList& searchPaths() const { return paths_; }
    // The path in use, or empty when none of the candidates exists.
    QString locate() const;
    // The alias of that name. Throws DbError(Connection) naming the alias and
    // the files looked at when no file exists or the file lacks the alias.
    AliasDefinition find(const QString& alias) const;
    // Whether the file in use defines the alias.
    bool defines(const QString& alias) const;

private:
    QStringList paths_;
};

}  // namespace zelvar::store

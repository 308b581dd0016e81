#pragma once

#include <QString>

#include "demo/generator.h"

namespace zelvar::demo {

// An existing, empty Firebird database to hold a demo's back office.
struct FirebirdBackOffice {
    QString serverName;  // host[/port]:/path/file.fdb, as Caminho gives it
    QString password;    // SYSDBA's; empty: the program's own
};

// Makes a demo installation whose back office is a Firebird database: the
// tables of confeccao.db created on that database and filled with the same
// rows, paf.db and balcao.db as createDemoInstallation makes them, aliases.ini
// with the alias Dorvak (DRIVER=INTERBASE, the server name and the password
// when one is given) and Tamborel.ini of type Interbase. A database that
// already holds tables is refused with std::runtime_error before anything is
// written, so that no user's table is touched. Throws as createDemoInstallation.
void createFirebirdDemoInstallation(const QString& dir, const FirebirdBackOffice& backOffice,
                                    const Scale& scale = {});

}  // namespace zelvar::demo

// The connection strings of ODBC aliases: every value braced, so that no
// name or password can add keys of its own.
#include "store/odbc/connection_string.h"

#include <gtest/gtest.h>

#include "store/error.h"

namespace zelvar::test {
namespace {

// One alias and its credentials, with the exact connection string they must produce. Empty strings
// and port 0 mean "not set".
struct StringCase {
    const char* name;
    const char* dsn;
    const char* driver;
    const char* serverName;
    const char* host;
    int port;
    const char* database;
    const char* user;
    const char* password;
    const char* options;
    const char* expected;
};

// Empty values leave their keys out: no PORT for port 0, no PWD for an empty password. SERVER NAME
// replaces the host when set. A closing brace inside a value is doubled, so "a;b}c={d}" becomes
// {a;b}}c={d}}}. Options are appended as written, unbraced. With a data source the string starts
// with the braced name alone, except where the password holds SERVER=.
constexpr StringCase kStringCases[] = {
    {"a driver, a host and a port", "", "FreeTDS", "", "loja1", 1433, "Confeccao", "sa", "s3nha", "",
     "DRIVER={FreeTDS};SERVER={loja1};PORT=1433;DATABASE={Confeccao};UID={sa};PWD={s3nha}"},
    {"SERVER NAME before HOST: a named instance", "", "FreeTDS", "loja1\\RETAGUARDA", "127.0.0.1", 0,
     "Confeccao", "sa", "", "", "DRIVER={FreeTDS};SERVER={loja1\\RETAGUARDA};DATABASE={Confeccao};UID={sa}"},
    {"a driver's library and the options", "", "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", "", "10.0.0.7",
     1433, "", "", "", "TDS_Version=7.4;ClientCharset=UTF-8",
     "DRIVER={/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so};SERVER={10.0.0.7};PORT=1433;"
     "TDS_Version=7.4;ClientCharset=UTF-8"},
    {"a password with the string's own characters", "", "FreeTDS", "", "loja1", 0, "", "sa", "a;b}c={d}", "",
     "DRIVER={FreeTDS};SERVER={loja1};UID={sa};PWD={a;b}}c={d}}}"},
    {"a data source: the driver puts DSN= before it", "Retaguarda", "", "", "127.0.0.1", 0, "", "sa", "x;y",
     "", "{Retaguarda};UID={sa};PWD={x;y}"},
    {"a data source and a database", "Retaguarda", "", "", "127.0.0.1", 0, "Confeccao", "", "", "",
     "{Retaguarda};DATABASE={Confeccao}"},
    // The driver passes a string with SERVER= as it stands: DSN= stays.
    {"a data source, a password that holds SERVER=", "Retaguarda", "", "", "127.0.0.1", 0, "", "sa",
     "SERVER=x", "", "DSN={Retaguarda};UID={sa};PWD={SERVER=x}"},
};

// The alias is always named Retaguarda with driver ODBC. The refusal messages tested below start
// with that name. The user and password are not part of the alias; they are passed to
// odbcConnectionString separately.
store::AliasDefinition aliasOf(const StringCase& c) {
    store::AliasDefinition alias;
    alias.name = QStringLiteral("Retaguarda");
    alias.driver = QStringLiteral("ODBC");
    alias.odbcDsn = QString::fromUtf8(c.dsn);
    alias.odbcDriver = QString::fromUtf8(c.driver);
    alias.serverName = QString::fromUtf8(c.serverName);
    alias.host = QString::fromUtf8(c.host);
    alias.port = c.port;
    alias.database = QString::fromUtf8(c.database);
    alias.odbcOptions = QString::fromUtf8(c.options);
    return alias;
}

// Compares whole strings, so the order of the keys matters as much as the braces.
TEST(OdbcConnectionString, EveryValueIsBraced) {
    for (const StringCase& c : kStringCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            store::odbcConnectionString(aliasOf(c), QString::fromUtf8(c.user), QString::fromUtf8(c.password)),
            QString::fromUtf8(c.expected));
    }
}

// Three aliases are refused: one that names neither a data source nor a driver, one that names
// both, and one whose password ends like a file data source.
TEST(OdbcConnectionString, AnAliasThatNamesNeitherOrBothOrAFileDataSourceIsRefused) {
    const struct {
        const char* name;
        const char* dsn;
        const char* driver;
        const char* password;
        const char* saying;
    } cases[] = {
        {"neither", "", "", "", "ODBC DSN="},
        {"both", "Retaguarda", "FreeTDS", "", "um dos dois"},
        {"a password the driver would take for a file", "", "FreeTDS", "senha.DSN", ".dsn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // base starts value-initialised. Every string is then set to "", so aliasOf converts no
        // null pointer.
        StringCase base{};
        base.dsn = c.dsn;
        base.driver = c.driver;
        base.serverName = base.host = base.database = base.user = base.password = base.options =
            base.expected = "";
        try {
            // The result is ignored; reaching the next line means no exception was thrown.
            store::odbcConnectionString(aliasOf(base), QStringLiteral("sa"), QString::fromUtf8(c.password));
            ADD_FAILURE() << "accepted";
        } catch (const store::DbError& e) {
            // A refusal is a connection error, raised as store::DbError.
            EXPECT_EQ(e.kind(), store::ErrorKind::Connection);
            // The message names the alias first, as aliasOf named it.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Alias \"Retaguarda\": "))) << e.what();
            // The expected fragment for the file case is ".dsn" in lower case, while the password
            // ends in ".DSN".
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.saying))) << e.what();
        }
    }
}

}  // namespace
}  // namespace zelvar::test

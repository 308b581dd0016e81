/*
 * Checks exposedSecretWarning, which looks up one key in an INI file. It warns, with a chmod 600
 * hint naming the path, only when that key holds a password and the file's group or others can
 * read it.
 */
#include "app/exposed_secrets.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace zelvar::app {
namespace {

// The section searched, the key, and the value that means no password. kAliases names neither a
// section nor a placeholder, so the key counts in any section, in any case, and only an empty
// value is passed over.
const SecretKey kTamborel{QStringLiteral("BDados"), QStringLiteral("SenhaCriptografada"), QStringLiteral("Vazio")};
const SecretKey kAliases{{}, QStringLiteral("PASSWORD"), {}};

TEST(ExposedSecrets, WarnsOnlyOfAPasswordOthersCanRead) {
    using P = QFile::Permission;
    const QFile::Permissions ownerOnly = P::ReadOwner | P::WriteOwner;
    const struct {
        const char* name;
        const char* text;
        QFile::Permissions permissions;
        const SecretKey& key;
        bool warned;
    } cases[] = {
        {"Tamborel.ini, world-readable", "[BDados]\nSenhaCriptografada=12345\n", ownerOnly | P::ReadOther, kTamborel,
         true},
        {"Tamborel.ini, group-readable", "[BDados]\nSenhaCriptografada=12345\n", ownerOnly | P::ReadGroup, kTamborel,
         true},
        {"Tamborel.ini, owner only", "[BDados]\nSenhaCriptografada=12345\n", ownerOnly, kTamborel, false},
        {"Tamborel.ini, no password", "[BDados]\nSenhaCriptografada=Vazio\n", ownerOnly | P::ReadOther, kTamborel,
         false},
        {"Tamborel.ini, the key in another section", "[Dorvak]\nSenhaCriptografada=12345\n",
         ownerOnly | P::ReadOther, kTamborel, false},
        {"aliases, a password in the second alias", "[PAF]\nDRIVER=MYSQL\n[Balcao]\npassword=s3gredo\n",
         ownerOnly | P::ReadOther, kAliases, true},
        {"aliases, empty passwords", "[PAF]\nPASSWORD=\n[Balcao]\nPASSWORD=\n", ownerOnly | P::ReadOther, kAliases,
         false},
        {"aliases, owner only", "[PAF]\nPASSWORD=s3gredo\n", ownerOnly, kAliases, false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each case removes and rewrites the same file and sets its permissions explicitly, so no case
    // inherits the state of the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        ASSERT_TRUE(QFile::setPermissions(path, c.permissions));
        const std::optional<QString> warning = exposedSecretWarning(path, c.key);
        EXPECT_EQ(warning.has_value(), c.warned);
        if (warning)
            EXPECT_TRUE(warning->contains(QStringLiteral("chmod 600 ") + path)) << warning->toStdString();
    }
    // A missing file and an empty path both give no warning rather than an error.
    EXPECT_FALSE(exposedSecretWarning(dir.filePath(QStringLiteral("missing.ini")), kAliases));
    EXPECT_FALSE(exposedSecretWarning(QString(), kAliases));
}

}  // namespace
}  // namespace zelvar::app

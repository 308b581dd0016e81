#pragma once

#include <QString>
#include <optional>

namespace zelvar::app {

// Where a configuration file keeps a password: the section and key to look at
// ("BDados"/"SenhaCriptografada" of Tamborel.ini), or every section's key
// (an empty section: "PASSWORD" of each alias).
struct SecretKey {
    QString section;
    QString key;
    QString none;  // a value that stands for no password ("Vazio")
};

// A warning when the file holds a non-empty password under that key and other
// users than its owner may read it; nothing when it is safe or holds none.
std::optional<QString> exposedSecretWarning(const QString& path, const SecretKey& where);

}  // namespace zelvar::app

/*
 * Warns when a configuration file holding a non-empty password has read permission for group or
 * others; the file and permission checks come first, so a file without those bits is never parsed.
 */
#include "app/exposed_secrets.h"

#include <QFileInfo>

#include "store/ini_file.h"

namespace zelvar::app {

namespace {

// An empty section means every section is searched; a value equal to none counts as no password.
bool holdsSecret(const store::IniFile& ini, const SecretKey& where) {
    const QStringList sections = where.section.isEmpty() ? ini.sectionNames() : QStringList{where.section};
    for (const QString& section : sections) {
        const QString value = ini.value(section, where.key);
        if (!value.isEmpty() && value != where.none)
            return true;
    }
    return false;
}

bool readableByOthers(const QFileInfo& file) {
    // Only the group and other read bits matter here; write or execute bits alone do not trigger a
    // warning.
    return file.permissions() & (QFile::ReadGroup | QFile::ReadOther);
}

}  // namespace

std::optional<QString> exposedSecretWarning(const QString& path, const SecretKey& where) {
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile() || !readableByOthers(file))
        return std::nullopt;
    if (!holdsSecret(store::IniFile::load(path), where))
        return std::nullopt;
    return QStringLiteral("Aviso: %1 guarda uma senha e pode ser lido por outros usuários; "
                          "deixe-o legível só pelo dono (chmod 600 %1)")
        .arg(file.absoluteFilePath());
}

}  // namespace zelvar::app

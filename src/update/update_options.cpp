/*
 * Reads ChavePublica and CertificadoCA from section Atualizacao and trims each. A relative CA path
 * is resolved against the program's folder, and an absolute one is kept unchanged. The limits keep
 * their defaults.
 */
#include "update/update_options.h"

#include <QDir>

#include "store/ini_file.h"

namespace zelvar::update {

UpdateOptions UpdateOptions::read(const QString& iniPath, const QString& programFolder) {
    const store::IniFile ini = store::IniFile::load(iniPath);
    const QString section = QStringLiteral("Atualizacao");
    UpdateOptions options;
    options.chavePublica = ini.value(section, QStringLiteral("ChavePublica")).trimmed();
    const QString ca = ini.value(section, QStringLiteral("CertificadoCA")).trimmed();
    if (!ca.isEmpty())
        options.certificadoCa = QDir(programFolder).absoluteFilePath(ca);
    return options;
}

}  // namespace zelvar::update

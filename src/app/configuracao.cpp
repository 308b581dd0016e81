/*
 * Reads Tamborel.ini into a Configuracao, keeping each field's default when its key is absent, and
 * finds that file in the current folder whatever its letter case.
 */
#include "app/configuracao.h"

#include <QDir>

#include "store/ini_file.h"

namespace zelvar::app {

Configuracao Configuracao::read(const QString& path) {
    const store::IniFile ini = store::IniFile::load(path);
    Configuracao c;
    const QString dados = QStringLiteral("BDados");
    c.Tipo = ini.value(dados, QStringLiteral("Tipo"), c.Tipo);
    c.Caminho = ini.value(dados, QStringLiteral("Caminho"), c.Caminho);
    c.UsuarioBD = ini.value(dados, QStringLiteral("UsuarioBD"), c.UsuarioBD);
    c.SenhaBD = ini.value(dados, QStringLiteral("SenhaBD"), c.SenhaBD);
    c.SenhaCriptografada = ini.value(dados, QStringLiteral("SenhaCriptografada"), c.SenhaCriptografada);
    c.Sistema = ini.value(dados, QStringLiteral("Sistema"), c.Sistema);
    c.ManterOS = ini.value(QStringLiteral("Dorvak"), QStringLiteral("ManterOS"), c.ManterOS);
    // No fallback is passed here, unlike the other keys, where each field's initial value serves
    // as the fallback.
    c.ServidorAtualizacao = ini.value(QStringLiteral("Atualizacao"), QStringLiteral("Servidor"));
    return c;
}

QString Configuracao::defaultPath() {
    const QString name = QStringLiteral("Tamborel.ini");
    const QDir current = QDir::current();
    if (current.exists(name))
        return current.absoluteFilePath(name);
    // Files only, hidden ones included; the first name equal ignoring case wins, and when none
    // matches, the exact name is returned although no such file exists.
    const QStringList entries = current.entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return current.absoluteFilePath(entry);
    }
    return current.absoluteFilePath(name);
}

}  // namespace zelvar::app

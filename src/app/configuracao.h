#pragma once

#include <QString>

namespace zelvar::app {

// The settings of Tamborel.ini, read once at start-up. A missing file or key
// gives the default; values are compared exactly as written.
struct Configuracao {
    // [BDados]
    QString Tipo = QStringLiteral("Standard");  // Standard, Interbase or MSSQL
    QString Caminho = QStringLiteral("C:\\Sistemas\\Dados");
    QString UsuarioBD = QStringLiteral("sa");
    QString SenhaBD = QStringLiteral("Não");
    QString SenhaCriptografada = QStringLiteral("Vazio");
    QString Sistema = QStringLiteral("Inválido");
    // [Dorvak]
    QString ManterOS = QStringLiteral("Não");
    // [Atualizacao] Servidor: where the update package is served, "host" or "host:port".
    QString ServidorAtualizacao;

    // Reads the file; a missing file gives every default.
    static Configuracao read(const QString& path);
    // The configuration file of the current directory (".\Tamborel.ini"); on
    // a case-sensitive file system a name differing only in letter case is
    // found too, as the stores' installations come from Windows.
    static QString defaultPath();
};

}  // namespace zelvar::app

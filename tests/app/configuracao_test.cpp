/*
 * Checks that Configuracao::read fills each setting from an INI file and falls back to a fixed
 * default for any key it cannot find. Key and section names must match whatever their case,
 * whether the file is UTF-8 or one byte per character. defaultPath must find the file in the
 * working directory whatever the case of its file name.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/configuracao.h"

namespace zelvar::app {
namespace {

// Replaces the whole file with the given bytes. The ASSERT only returns from this helper, so after
// a failed open the calling test goes on and fails at its own checks.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A path that cannot exist shows that read does not throw on a missing file; it returns the
// default for every setting.
TEST(Configuracao, MissingFileGivesEveryDefault) {
    const Configuracao c = Configuracao::read(QStringLiteral("/nonexistent/Tamborel.ini"));
    EXPECT_EQ(c.Tipo, QStringLiteral("Standard"));
    EXPECT_EQ(c.Caminho, QStringLiteral("C:\\Sistemas\\Dados"));
    EXPECT_EQ(c.UsuarioBD, QStringLiteral("sa"));
    EXPECT_EQ(c.SenhaBD, QStringLiteral("Não"));
    EXPECT_EQ(c.SenhaCriptografada, QStringLiteral("Vazio"));
    EXPECT_EQ(c.ManterOS, QStringLiteral("Não"));
    EXPECT_EQ(c.Sistema, QStringLiteral("Inválido"));
}

TEST(Configuracao, ReadsKeysWithoutRegardToCaseInBothEncodings) {
    QTemporaryDir dir;
    // Names are written in mixed and upper case with CRLF line ends, so matching must ignore case
    // while values come back unchanged.
    const QByteArray utf8 = QStringLiteral("[bdados]\r\nTIPO = mssql\r\nsenhabd=Sim\r\nCaminho=Retaguarda\r\n"
                                           "[DORVAK]\r\nmanteros=Não\r\n")
                                .toUtf8();
    QByteArray ansi = utf8;
    // The same text with the accented letter as a single byte instead of its UTF-8 pair, so read
    // has to accept both encodings.
    ansi.replace("Não", "N\xE3o");
    for (const QByteArray& bytes : {utf8, ansi}) {
        write(dir.filePath(QStringLiteral("Tamborel.ini")), bytes);
        const Configuracao c = Configuracao::read(dir.filePath(QStringLiteral("Tamborel.ini")));
        EXPECT_EQ(c.Tipo, QStringLiteral("mssql")) << "values are kept exactly";
        EXPECT_EQ(c.SenhaBD, QStringLiteral("Sim"));
        EXPECT_EQ(c.Caminho, QStringLiteral("Retaguarda"));
        EXPECT_EQ(c.ManterOS, QStringLiteral("Não"));
        EXPECT_EQ(c.UsuarioBD, QStringLiteral("sa")) << "a missing key keeps its default";
    }
}

TEST(Configuracao, FindsTheFileWhateverTheCaseOfItsName) {
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("TAMBOREL.INI")), "[BDados]\nTipo=MSSQL\n");
    // defaultPath resolves against the working directory, so the test moves into the temporary
    // folder and restores the old directory before any check that could fail.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString path = Configuracao::defaultPath();
    QDir::setCurrent(previous);
    EXPECT_EQ(Configuracao::read(path).Tipo, QStringLiteral("MSSQL"));
}

}  // namespace
}  // namespace zelvar::app

// The INI reader: the rules of the Windows profile functions, both encodings.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "store/ini_file.h"
#include "support/engines.h"

namespace zelvar::test {
namespace {

using store::IniFile;

// Windows line ends, as the installation's files have them.
constexpr char kProfile[] =
    "; configuração da loja\r\n"
    "[BDados]\r\n"
    "Tipo=SQL Server\r\n"
    "tipo=segunda chave\r\n"
    "  Caminho =  C:\\Dados\\Confeccao  \r\n"
    "Senha=\"  com espaços  \"\r\n"
    "Aspas='simples'\r\n"
    "Misturadas=\"abre'\r\n"
    "Interna=a \"b\" c\r\n"
    "Vazio=\r\n"
    "Igual=a=b\r\n"
    "Inline=valor ; resto\r\n"
    ";Comentada=1\r\n"
    "sem sinal de igual\r\n"
    "\r\n"
    "[bdados]\r\n"
    "Tipo=segunda seção\r\n"
    "Extra=1\r\n"
    "[ Dorvak ]\r\n"
    "ManterOS=Não\r\n";

// One lookup against kProfile: the section and key as a caller would spell them, and the value
// expected back.
struct LookupCase {
    const char* name;
    const char* section;
    const char* key;
    // An empty optional means find must report the key as absent. An empty string means the key is
    // present with an empty value, as Vazio is.
    std::optional<const char*> expected;  // UTF-8; nothing: absent
};

// Each row is traced against kProfile. Caminho comes back trimmed at both ends, but Senha keeps
// the blanks inside its quotes. Extra lies under the second [bdados] and so is never reached.
// Misturadas opens with a double quote and ends with a single one, so both quotes stay.
const LookupCase kLookups[] = {
    {"names without regard to case", "bdados", "TIPO", "SQL Server"},
    {"first key of a name wins", "BDados", "Tipo", "SQL Server"},
    {"key of a repeated section is not read", "BDados", "Extra", std::nullopt},
    {"blanks around names and values dropped", "BDADOS", "caminho", "C:\\Dados\\Confeccao"},
    {"double quotes dropped, blanks inside kept", "BDados", "Senha", "  com espaços  "},
    {"single quotes dropped", "BDados", "Aspas", "simples"},
    {"quotes that do not match kept", "BDados", "Misturadas", "\"abre'"},
    {"quotes inside kept", "BDados", "Interna", "a \"b\" c"},
    {"empty value present", "BDados", "Vazio", ""},
    {"equals sign inside the value", "BDados", "Igual", "a=b"},
    {"semicolon inside a value is text", "BDados", "Inline", "valor ; resto"},
    {"commented key absent", "BDados", "Comentada", std::nullopt},
    {"comment is no key", "BDados", "; configuração da loja", std::nullopt},
    {"line without equals sign is no key", "BDados", "sem sinal de igual", std::nullopt},
    {"section name with blanks inside the brackets", "Dorvak", "manteros", "Não"},
    {"missing section", "Geral", "Tipo", std::nullopt},
    {"missing key", "Dorvak", "Tipo", std::nullopt},
};

// Every lookup is checked twice: through find, which tells absent from empty, and through value,
// which falls back to a default.
TEST(IniFileTest, LooksUpSectionsAndKeysAsTheProfileFunctionsDo) {
    const IniFile ini = IniFile::parse(QByteArray(kProfile));
    // Only two names are expected. The repeated [bdados] adds none, "[ Dorvak ]" is trimmed to
    // Dorvak, and names keep their first spelling and their order in the file.
    EXPECT_EQ(ini.sectionNames(), (QStringList{QStringLiteral("BDados"), QStringLiteral("Dorvak")}));
    for (const LookupCase& c : kLookups) {
        SCOPED_TRACE(c.name);
        const QString section = QString::fromUtf8(c.section);
        const QString key = QString::fromUtf8(c.key);
        const std::optional<QString> found = ini.find(section, key);
        // Presence is asserted before *found is used, so an absent value is never dereferenced. On
        // a mismatch the message shows what was found.
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << found.value_or(QString()).toStdString();
        if (c.expected) {
            EXPECT_EQ(*found, QString::fromUtf8(*c.expected));
            // A key that is present wins over the default even when its value is empty, so Vazio
            // gives "" and not "padrão".
            EXPECT_EQ(ini.value(section, key, QStringLiteral("padrão")), QString::fromUtf8(*c.expected));
        } else {
            // The default comes back only for keys that find reports as absent.
            EXPECT_EQ(ini.value(section, key, QStringLiteral("padrão")), QStringLiteral("padrão"));
        }
    }
}

struct EncodingCase {
    const char* name;
    QByteArray bytes;
};

// The three files spell the same two values in different encodings. Each must read back as the
// same text.
TEST(IniFileTest, ReadsWindows1252AndUtf8Files) {
    const EncodingCase cases[] = {
        {"Windows-1252", QByteArray("[Dorvak]\r\nManterOS=N\xE3o\r\nLoja=Confec\xE7\xF5" "es\r\n")},
        {"UTF-8", QByteArray("[Dorvak]\r\nManterOS=N\xC3\xA3o\r\nLoja=Confec\xC3\xA7\xC3\xB5" "es\r\n")},
        {"UTF-8 with byte order mark",
         QByteArray("\xEF\xBB\xBF[Dorvak]\r\nManterOS=N\xC3\xA3o\r\nLoja=Confec\xC3\xA7\xC3\xB5" "es\r\n")},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is written to its own file, named after the case, inside the temporary folder.
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        file.close();

        const IniFile ini = IniFile::load(path);
        // The section is asked for in capitals. This checks that letter case is ignored after the
        // file is decoded too.
        EXPECT_EQ(ini.value(QStringLiteral("DORVAK"), QStringLiteral("ManterOS")), QStringLiteral("Não"));
        EXPECT_EQ(ini.value(QStringLiteral("Dorvak"), QStringLiteral("Loja")), QStringLiteral("Confecções"));
    }
    // A file that does not exist gives an empty IniFile, with no exception.
    EXPECT_TRUE(IniFile::load(folder.filePath(QStringLiteral("nao-existe.ini"))).isEmpty());
}

}  // namespace
}  // namespace zelvar::test

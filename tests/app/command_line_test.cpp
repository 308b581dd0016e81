/*
 * Tests parseCommandLine and helpText with a table of argument lists and a few focused cases. For
 * every option, the table fixes the mode, the demo folder, the exact error text, and that verbose
 * stays off. The other tests cover flags that only some modes take: --dry-run and --verbose with
 * --once, --verbose with --headless, --json with --audit, --back-office with --demo, and the file
 * taken by --table. The last test pins the usage line and checks that each option starts an
 * indented help line.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace zelvar::app {
namespace {

using Mode = CommandLine::Mode;

// Each row pairs arguments with the expected mode, demo folder and error; an empty string means
// none.
TEST(CommandLine, EachModeAndEveryMistake) {
    const struct {
        QStringList arguments;
        Mode mode;
        const char* demoFolder;
        const char* error;
    } cases[] = {
        {{}, Mode::Tray, "", ""},
        {{"--once"}, Mode::Once, "", ""},
        {{"--headless"}, Mode::Headless, "", ""},
        {{"--demo", "/tmp/loja"}, Mode::Demo, "/tmp/loja", ""},
        {{"--demo-paradox", "/tmp/loja"}, Mode::Demo, "/tmp/loja", ""},
        {{"--help"}, Mode::Help, "", ""},
        {{"-h"}, Mode::Help, "", ""},
        {{"--version"}, Mode::Version, "", ""},
        {{"--onc"}, Mode::Invalid, "", "opção desconhecida: --onc"},
        {{"once"}, Mode::Invalid, "", "opção desconhecida: once"},
        {{"--demo"}, Mode::Invalid, "", "--demo pede uma pasta, e só ela"},
        {{"--demo", "a", "b"}, Mode::Invalid, "", "--demo pede uma pasta, e só ela"},
        {{"--demo-paradox"}, Mode::Invalid, "", "--demo-paradox pede uma pasta, e só ela"},
        {{"--once", "--headless"}, Mode::Invalid, "", "--once não aceita mais argumentos: --headless"},
        {{"--update"}, Mode::Update, "", ""},
        {{"--update", "--verbose"}, Mode::Invalid, "", "--update não aceita mais argumentos: --verbose"},
        {{"--verbose"}, Mode::Invalid, "", "opção desconhecida: --verbose"},
        {{"--once", "--verbose", "x"}, Mode::Invalid, "", "--once não aceita mais argumentos: x"},
        {{"--table"}, Mode::Invalid, "", "--table pede um arquivo .DB, e só ele"},
        {{"--audit"}, Mode::Audit, "", ""},
        {{"--audit", "--verbose"}, Mode::Invalid, "", "--audit não aceita mais argumentos: --verbose"},
        {{"--audit", "--json", "x"}, Mode::Invalid, "", "--audit não aceita mais argumentos: x"},
        {{"--json"}, Mode::Invalid, "", "opção desconhecida: --json"},
        {{"--once", "--dry-run", "--dry-run"},
         Mode::Invalid,
         "",
         "--once não aceita mais argumentos: --dry-run"},
        {{"--headless", "--dry-run"}, Mode::Invalid, "", "--headless não aceita mais argumentos: --dry-run"},
        {{"--dry-run"}, Mode::Invalid, "", "opção desconhecida: --dry-run"},
        {{"--table", "A.DB", "B.DB"}, Mode::Invalid, "", "--table pede um arquivo .DB, e só ele"},
        {{"--demo", "a", "--back-office"},
         Mode::Invalid,
         "",
         "--back-office pede firebird:SERVIDOR, como firebird:127.0.0.1/3050:/dados/demo.fdb; recebeu: "},
        {{"--demo", "a", "--back-office", "firebird:"},
         Mode::Invalid,
         "",
         "--back-office pede firebird:SERVIDOR, como firebird:127.0.0.1/3050:/dados/demo.fdb; recebeu: "
         "firebird:"},
        {{"--demo", "a", "--back-office", "mysql:x"},
         Mode::Invalid,
         "",
         "--back-office pede firebird:SERVIDOR, como firebird:127.0.0.1/3050:/dados/demo.fdb; recebeu: "
         "mysql:x"},
        {{"--demo", "a", "--back-office", "firebird:h:/f.fdb", "x"},
         Mode::Invalid,
         "",
         "--back-office não aceita mais argumentos: x"},
        {{"--demo", "", "--back-office", "firebird:h:/f.fdb"},
         Mode::Invalid,
         "",
         "--demo pede uma pasta, e só ela"},
        {{"--demo-paradox", "a", "--back-office", "firebird:h:/f.fdb"},
         Mode::Invalid,
         "",
         "--demo-paradox pede uma pasta, e só ela"},
    };
    for (const auto& c : cases) {
        // Labels a failing row with its arguments joined by spaces.
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CommandLine command = parseCommandLine(c.arguments);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.demoFolder, QString::fromUtf8(c.demoFolder));
        EXPECT_EQ(command.error, QString::fromUtf8(c.error));
        // Even the rows that fail after an accepted --verbose leave verbose off.
        EXPECT_FALSE(command.verbose);
    }
}

TEST(CommandLine, DemoTakesAFirebirdBackOffice) {
    const CommandLine command =
        parseCommandLine({"--demo", "/tmp/loja", "--back-office", "firebird:127.0.0.1/3050:/dados/demo.fdb"});
    EXPECT_EQ(command.mode, Mode::Demo);
    EXPECT_EQ(command.demoFolder, QStringLiteral("/tmp/loja"));
    // The firebird: prefix is stripped, and the rest is kept as the server.
    EXPECT_EQ(command.firebirdBackOffice, QStringLiteral("127.0.0.1/3050:/dados/demo.fdb"));
    EXPECT_FALSE(command.paradoxDemo);
    // Without --back-office the server stays empty.
    EXPECT_TRUE(parseCommandLine({"--demo", "/tmp/loja"}).firebirdBackOffice.isEmpty());
}

TEST(CommandLine, TableTakesItsFile) {
    const CommandLine command = parseCommandLine({"--table", "/mnt/retaguarda/Cad_Produtos.DB"});
    EXPECT_EQ(command.mode, Mode::Table);
    EXPECT_EQ(command.tableFile, QStringLiteral("/mnt/retaguarda/Cad_Produtos.DB"));
    EXPECT_TRUE(command.error.isEmpty());
}

TEST(CommandLine, DryRunGoesWithOnceInAnyOrderWithVerbose) {
    // --dry-run and --verbose are accepted after --once in every order listed.
    for (const QStringList& arguments :
         {QStringList{"--once", "--dry-run"}, QStringList{"--once", "--verbose", "--dry-run"},
          QStringList{"--once", "--dry-run", "--verbose"}}) {
        const CommandLine command = parseCommandLine(arguments);
        EXPECT_EQ(command.mode, Mode::Once) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(command.dryRun);
        // verbose follows only its own flag, not the presence of --dry-run.
        EXPECT_EQ(command.verbose, arguments.contains(QStringLiteral("--verbose")));
    }
    EXPECT_FALSE(parseCommandLine({"--once"}).dryRun);
}

TEST(CommandLine, JsonGoesWithTheAuditAlone) {
    EXPECT_TRUE(parseCommandLine({"--audit", "--json"}).json);
    EXPECT_EQ(parseCommandLine({"--audit", "--json"}).mode, Mode::Audit);
    EXPECT_FALSE(parseCommandLine({"--audit"}).json);
    // --json is refused after any mode other than --audit.
    EXPECT_EQ(parseCommandLine({"--once", "--json"}).mode, Mode::Invalid);
}

TEST(CommandLine, VerboseGoesWithTheModesWithoutADesktop) {
    for (const auto& [arguments, mode] :
         {std::pair{QStringList{"--once", "--verbose"}, Mode::Once},
          std::pair{QStringList{"--headless", "--verbose"}, Mode::Headless}}) {
        const CommandLine command = parseCommandLine(arguments);
        EXPECT_EQ(command.mode, mode);
        EXPECT_TRUE(command.verbose);
    }
}

TEST(CommandLine, TheHelpTextStartsWithTheUsageLineAndNamesEveryOption) {
    const QString help = helpText();
    // The usage line must match exactly, including the option order and the trailing newline.
    EXPECT_TRUE(help.startsWith(QStringLiteral(
        "uso: zelvar [--once [--verbose] [--dry-run] | --headless [--verbose] | --audit [--json] | --update | "
        "--demo PASTA [--back-office firebird:SERVIDOR] | "
        "--demo-paradox PASTA | --table ARQUIVO.DB | --help | --version]\n")));
    for (const char* option :
         {"--once", "--headless", "--verbose", "--dry-run", "--audit", "--json", "--update", "--demo PASTA",
          "--demo-paradox PASTA", "--table ARQUIVO.DB", "--help", "--version"})
        EXPECT_TRUE(help.contains(QStringLiteral("\n  ") + QString::fromUtf8(option))) << option;
}

}  // namespace
}  // namespace zelvar::app

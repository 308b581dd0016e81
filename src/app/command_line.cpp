/*
 * Turns the arguments after the program name into a CommandLine: the first argument picks the
 * mode, and each mode checks its own remaining arguments, returning an Invalid command with a
 * Portuguese message for standard error on any surplus or malformed one. No argument at all means
 * the tray mode. The demo on Firebird is recognised only when --back-office is the third argument.
 * helpText gives the usage shown by --help.
 */
#include "app/command_line.h"

namespace zelvar::app {

namespace {

// The Invalid result carries only the message; every other field keeps its default.
CommandLine invalid(const QString& error) {
    return {CommandLine::Mode::Invalid, {}, error};
}

// Only --once and --headless accept --verbose.
bool takesVerbose(CommandLine::Mode mode) {
    return mode == CommandLine::Mode::Once || mode == CommandLine::Mode::Headless;
}

// --demo PASTA --back-office firebird:SERVIDOR
CommandLine demoOnFirebird(const QStringList& arguments) {
    const QString prefix = QStringLiteral("firebird:");
    // The expected arguments are --demo, the folder, --back-office and the server; a fifth, as in
    // --demo /x --back-office firebird:h extra, is refused.
    if (arguments.size() > 4)
        return invalid(QStringLiteral("--back-office não aceita mais argumentos: %1").arg(arguments.at(4)));
    if (arguments.at(1).isEmpty())
        return invalid(QStringLiteral("--demo pede uma pasta, e só ela"));
    // value gives an empty string when the server is missing, which fails the prefix test;
    // "firebird:" alone is refused by the size check.
    const QString backOffice = arguments.value(3);
    if (!backOffice.startsWith(prefix) || backOffice.size() == prefix.size())
        return invalid(QStringLiteral("--back-office pede firebird:SERVIDOR, como "
                                      "firebird:127.0.0.1/3050:/dados/demo.fdb; recebeu: %1")
                           .arg(backOffice));
    CommandLine command{CommandLine::Mode::Demo, arguments.at(1), {}};
    command.firebirdBackOffice = backOffice.mid(prefix.size());
    return command;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    using Mode = CommandLine::Mode;
    if (arguments.isEmpty())
        return {Mode::Tray, {}, {}};
    const QString& option = arguments.first();
    // Checked before the plain --demo case, which would refuse these four arguments for not being
    // exactly two.
    if (option == u"--demo" && arguments.size() > 2 && arguments.at(2) == u"--back-office")
        return demoOnFirebird(arguments);
    if (option == u"--demo" || option == u"--demo-paradox") {
        if (arguments.size() != 2 || arguments.at(1).isEmpty())
            return invalid(QStringLiteral("%1 pede uma pasta, e só ela").arg(option));
        CommandLine command{Mode::Demo, arguments.at(1), {}};
        command.paradoxDemo = option == u"--demo-paradox";
        return command;
    }
    if (option == u"--audit") {
        CommandLine command{Mode::Audit, {}, {}};
        // --json counts only right after --audit; with --audit --foo, json stays false, next is 1
        // and the command is invalid.
        command.json = arguments.size() > 1 && arguments.at(1) == u"--json";
        const qsizetype next = command.json ? 2 : 1;
        if (arguments.size() > next)
            return invalid(QStringLiteral("--audit não aceita mais argumentos: %1").arg(arguments.at(next)));
        return command;
    }
    if (option == u"--table") {
        if (arguments.size() != 2 || arguments.at(1).isEmpty())
            return invalid(QStringLiteral("--table pede um arquivo .DB, e só ele"));
        CommandLine command{Mode::Table, {}, {}};
        command.tableFile = arguments.at(1);
        return command;
    }
    // The modes left here take flags at most; Tray is reached only with no arguments.
    Mode mode = Mode::Invalid;
    if (option == u"--once")
        mode = Mode::Once;
    else if (option == u"--headless")
        mode = Mode::Headless;
    else if (option == u"--update")
        mode = Mode::Update;
    else if (option == u"--help" || option == u"-h")
        mode = Mode::Help;
    else if (option == u"--version")
        mode = Mode::Version;
    else
        return invalid(QStringLiteral("opção desconhecida: %1").arg(option));
    CommandLine command{mode, {}, {}};
    // Each flag may appear once and only for its modes; a repeat or unknown flag stops the loop
    // and the size check reports it. Example: --once --verbose --verbose stops at index 2 and is
    // invalid. For --update, --help and --version any extra argument stops the loop at once.
    qsizetype next = 1;
    for (; next < arguments.size(); ++next) {
        const QString& flag = arguments.at(next);
        if (takesVerbose(mode) && flag == u"--verbose" && !command.verbose)
            command.verbose = true;
        else if (mode == Mode::Once && flag == u"--dry-run" && !command.dryRun)
            command.dryRun = true;
        else
            break;
    }
    if (arguments.size() > next)
        return invalid(QStringLiteral("%1 não aceita mais argumentos: %2").arg(option, arguments.at(next)));
    return command;
}

// The usage line comes first; the rest describes each option and must be kept in step with
// parseCommandLine when either changes.
QString helpText() {
    return QStringLiteral(
        "uso: zelvar [--once [--verbose] [--dry-run] | --headless [--verbose] | --audit [--json] | --update "
        "| "
        "--demo PASTA [--back-office firebird:SERVIDOR] | "
        "--demo-paradox PASTA | --table ARQUIVO.DB | --help | --version]\n"
        "\n"
        "Mantém em sincronia a retaguarda, o PAF e o balcão de uma loja.\n"
        "\n"
        "  (sem opção)    programa da área de notificação: ícone, janela oculta, ciclo a cada 30 s\n"
        "  --once         inicialização e um ciclo, sem área de trabalho; status 1 quando algo\n"
        "                 falhou ou não pôde ser executado\n"
        "  --headless     inicialização e o ciclo a cada 30 s, sem área de trabalho, até ser parado\n"
        "  --verbose      com --once ou --headless: uma linha por etapa, mesmo quando nada mudou\n"
        "                 (sem ela, só as etapas que gravaram algo ou falharam)\n"
        "  --dry-run      com --once: simula o ciclo e mostra o que cada etapa incluiria, alteraria e\n"
        "                 excluiria, sem gravar nada em nenhum banco\n"
        "  --audit        compara o retaguarda com o PAF e o balcão, sem gravar nada, e lista o que\n"
        "                 difere por área; status 0 quando tudo está em dia, 1 quando algo difere\n"
        "                 ou não pôde ser comparado\n"
        "  --json         com --audit: o resultado em JSON na saída padrão\n"
        "  --update       atualiza o programa pelo servidor FTP configurado, sem área de trabalho\n"
        "  --demo PASTA   cria uma instalação de demonstração na PASTA (nova ou vazia)\n"
        "  --back-office firebird:SERVIDOR\n"
        "                 com --demo: a retaguarda num banco Firebird existente e vazio\n"
        "                 (SERVIDOR como 127.0.0.1/3050:/dados/demo.fdb; tipo Interbase); a\n"
        "                 senha do SYSDBA vem de ZELVAR_BACK_OFFICE_PASSWORD, se definida\n"
        "  --demo-paradox PASTA\n"
        "                 a mesma, com a retaguarda em tabelas Paradox (tipo Standard)\n"
        "  --table ARQUIVO.DB\n"
        "                 mostra uma tabela Paradox em CSV (UTF-8) na saída padrão\n"
        "  --help         mostra este texto\n"
        "  --version      mostra a versão\n"
        "\n"
        "O programa trabalha na pasta atual: lê ali o Tamborel.ini e o arquivo de aliases.\n");
}

}  // namespace zelvar::app

// zelvar: keeps the back office, the point of sale and the pre-sale counter
// of a store in step. `zelvar --help` lists the modes.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTextStream>
#include <memory>

#include "app/audit_run.h"
#include "app/command_line.h"
#include "app/dry_run.h"
#include "app/gui/tray_program.h"
#include "app/headless.h"
#include "app/headless_update.h"
#include "app/table_csv.h"
#include "app/time_zone.h"
#include "app/version.h"
#include "store/alias_file.h"

#if defined(ZELVAR_WITH_DEMO) && __has_include("demo/installation.h")
// Set only when the demo build option is on and its header is present; createDemo checks it to
// choose its body.
#define ZELVAR_DEMO_READY 1
#include "demo/firebird_installation.h"
#include "demo/installation.h"
#include "demo/paradox_installation.h"
#endif

namespace {

using zelvar::app::CommandLine;

// A single stderr stream, created on first use, is shared by every error message.
QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// Refuses an existing folder holding any entry, hidden and system ones included, while a missing
// folder is accepted. The Firebird demo wins over the Paradox flag, and the Paradox flag wins over
// the default demo.
int createDemo(const CommandLine& command) {
    const QString& folder = command.demoFolder;
#ifdef ZELVAR_DEMO_READY
    const QDir dir(folder);
    if (dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        err() << "Erro: a pasta " << folder
              << " não está vazia; a instalação de demonstração vai para uma pasta nova ou vazia\n";
        return 1;
    }
    try {
        if (!command.firebirdBackOffice.isEmpty())
            zelvar::demo::createFirebirdDemoInstallation(
                folder, {command.firebirdBackOffice, qEnvironmentVariable("ZELVAR_BACK_OFFICE_PASSWORD")});
        else if (command.paradoxDemo)
            zelvar::demo::createParadoxDemoInstallation(folder);
        else
            zelvar::demo::createDemoInstallation(folder);
    } catch (const std::exception& e) {
        // Any exception from the generators ends with exit code 1 and its message.
        err() << "Erro: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
    err() << "Instalação de demonstração criada em " << folder << "\n";
    return 0;
#else
    // Builds without the demo generator always fail this mode with code 1.
    err() << "Erro: esta compilação não traz o gerador de instalações de demonstração\n";
    Q_UNUSED(folder);
    return 1;
#endif
}

// Every mode except the tray runs under a QCoreApplication, so no display is needed.
int runWithoutDisplay(int argc, char* argv[], const CommandLine& command,
                      const zelvar::store::AliasFile& aliases) {
    QCoreApplication app(argc, argv);
    zelvar::app::HeadlessOptions options;
    options.executablePath = QCoreApplication::applicationFilePath();
    options.verbose = command.verbose;
    options.aliases = aliases;
    switch (command.mode) {
        case CommandLine::Mode::Once:
            // The dry run applies only to a single run; headless mode ignores the dryRun flag.
            return command.dryRun ? zelvar::app::runDryRun(options) : zelvar::app::runOnce(options);
        case CommandLine::Mode::Headless:
            return zelvar::app::runHeadless(options);
        case CommandLine::Mode::Update:
            return zelvar::app::runUpdate();
        case CommandLine::Mode::Demo:
            return createDemo(command);
        case CommandLine::Mode::Audit:
            return zelvar::app::runAudit(aliases, command.json);
        // A mode not listed here returns the same code 2 as an invalid command line.
        default:
            return 2;
    }
}

// Qt aborts without a desktop to show the tray icon on; say what to do instead.
bool hasDesktop() {
    // Any of these variables counts as a desktop; QT_QPA_PLATFORM covers platforms chosen
    // explicitly, for example offscreen.
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    // argv[0] is skipped, and the arguments are decoded in the local 8-bit encoding.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = zelvar::app::parseCommandLine(arguments);
    // Help, version, table and invalid modes answer before the time zone and aliases are read and
    // before any Qt application object exists.
    switch (command.mode) {
        case CommandLine::Mode::Help:
            QTextStream(stdout) << zelvar::app::helpText();
            return 0;
        case CommandLine::Mode::Version:
            QTextStream(stdout) << "zelvar " << zelvar::app::programVersion() << "\n";
            return 0;
        case CommandLine::Mode::Table:
            return zelvar::app::printTableCsv(command.tableFile);
        case CommandLine::Mode::Invalid:
            // Only the first line of the help text is printed after the error.
            err() << "zelvar: " << command.error << "\n"
                  << zelvar::app::helpText().section(u'\n', 0, 0) << "\n";
            return 2;
        default:
            break;
    }
    zelvar::app::readTimeZoneOnce();
    // Where the aliases are is decided once: the connections read that file
    // at every open, never the environment.
    const zelvar::store::AliasFile aliases = zelvar::store::AliasFile::installed();
    // The tray is the only mode that needs a QApplication, and it is created only after the
    // desktop check passes.
    if (command.mode != CommandLine::Mode::Tray)
        return runWithoutDisplay(argc, argv, command, aliases);
    if (!hasDesktop()) {
        err()
            << "zelvar: não há área de trabalho (DISPLAY não definido) para o ícone da área de notificação; "
               "use zelvar --headless para sincronizar sem ela\n";
        return 1;
    }
    QApplication app(argc, argv);
    return zelvar::gui::runTrayProgram(QCoreApplication::applicationFilePath(), aliases);
}

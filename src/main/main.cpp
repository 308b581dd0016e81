// zelvar: keeps the back office, the point of sale and the pre-sale counter
// of a store in step.
//
//   zelvar              the tray program
//   zelvar --once       start-up and one cycle, no display
//   zelvar --headless   start-up and the 30-second cycle, no display
//   zelvar --demo DIR   creates a demo installation in DIR

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <memory>

#include "app/gui/tray_program.h"
#include "app/headless.h"
#include "app/time_zone.h"

#if defined(ZELVAR_WITH_DEMO) && __has_include("demo/installation.h")
#define ZELVAR_DEMO_READY 1
#include "demo/installation.h"
#endif

namespace {

int usage() {
    QTextStream(stderr) << "uso: zelvar [--once | --headless | --demo PASTA]\n";
    return 2;
}

int createDemo(const QString& folder) {
#ifdef ZELVAR_DEMO_READY
    try {
        zelvar::demo::createDemoInstallation(folder);
    } catch (const std::exception& e) {
        QTextStream(stderr) << "Erro: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
    QTextStream(stderr) << "Instalação de demonstração criada em " << folder << "\n";
    return 0;
#else
    Q_UNUSED(folder);
    return usage();
#endif
}

int runWithoutDisplay(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    zelvar::app::HeadlessOptions options;
    options.executablePath = QCoreApplication::applicationFilePath();
    if (args.size() == 2 && args.at(0) == u"--demo")
        return createDemo(args.at(1));
    if (args == QStringList{QStringLiteral("--once")})
        return zelvar::app::runOnce(options);
    if (args == QStringList{QStringLiteral("--headless")})
        return zelvar::app::runHeadless(options);
    return usage();
}

}  // namespace

int main(int argc, char* argv[]) {
    zelvar::app::readTimeZoneOnce();
    if (argc > 1)
        return runWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    return zelvar::gui::runTrayProgram(QCoreApplication::applicationFilePath());
}

/*
 * Runs the version update from the command line and reports on standard error. It reads the
 * configuration from the current folder and runs the update procedure with a progress callback. If
 * the package is not unpacked, it prints the error and returns 1. Otherwise it starts the update
 * program and returns 0 only if that start succeeds.
 */
#include "app/headless_update.h"

#include <QDir>
#include <QTextStream>

#include "app/configuracao.h"
#include "app/cycle.h"
#include "update/update_options.h"
#include "update/version_update.h"

namespace zelvar::app {

namespace {

// One stream on standard error, built on first use, that every message of this file shares.
QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// Every tenth of the package, when its size is known.
class ProgressLine {
public:
    // The procedure calls this with the package's total size and the bytes received so far; when
    // the total is zero or negative (size unknown) nothing is printed.
    void operator()(qint64 total, qint64 received) {
        if (total <= 0)
            return;
        // Whole tenths received, by integer division: for a total of 1000 and 250 received, 2500 /
        // 1000 gives 2, printed as "20%".
        const qint64 tenth = received * 10 / total;
        if (tenth <= shown_)
            return;
        shown_ = tenth;
        err() << QStringLiteral("zelvar: %1% recebido").arg(tenth * 10) << Qt::endl;
    }

private:
    // The highest tenth printed so far; starting at 0 means "0%" is never printed, and a call in
    // the same tenth prints nothing.
    qint64 shown_ = 0;
};

}  // namespace

int runUpdate() {
    const QString folder = QDir::currentPath();
    const QString ini = Configuracao::defaultPath();
    const Configuracao config = Configuracao::read(ini);
    const update::VersionUpdate procedure(folder, config.Sistema, config.ServidorAtualizacao,
                                          update::UpdateOptions::read(ini, folder));
    err() << QStringLiteral("zelvar: atualizando a versão em %1").arg(folder) << Qt::endl;
    ProgressLine progress;
    // std::ref hands the procedure this object itself, so shown_ carries over from one progress
    // call to the next.
    const update::UpdateReport report = procedure.run(std::ref(progress));
    if (report.end != update::UpdateEnd::Unpacked) {
        err() << QStringLiteral("Erro: ") << errorBoxText(report.message) << Qt::endl;
        // The detail goes on a second, indented line only when it adds something: it is printed
        // when it is non-empty and differs from the message.
        if (!report.detail.isEmpty() && report.detail != report.message)
            err() << QStringLiteral("  ") << report.detail << Qt::endl;
        return 1;
    }
    const update::IoResult started = update::VersionUpdate::startUpdateProgram(folder);
    if (!started.ok()) {
        err() << QStringLiteral("Erro: ") << errorBoxText(started.message()) << Qt::endl;
        return 1;
    }
    err() << QStringLiteral("zelvar: pacote instalado; o programa de atualização foi iniciado") << Qt::endl;
    return 0;
}

}  // namespace zelvar::app

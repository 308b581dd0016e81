/*
 * Builds the tray program's window, icon and auxiliary windows on the GUI thread, moves a
 * SyncWorker onto its own thread and wires the two sides together with signals before running the
 * event loop. Because the worker lives on another thread, its signals and the window's requests
 * cross threads as queued calls. Start-up messages are the exception: they block the worker until
 * the box is dismissed. Teardown runs in a fixed order: remove the icon, let the window close,
 * stop the worker synchronously, then end and join the thread.
 */
#include "app/gui/tray_program.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "app/gui/activity_window.h"
#include "app/gui/audit_window.h"
#include "app/gui/error_boxes.h"
#include "app/gui/main_window.h"
#include "app/gui/sync_worker.h"
#include "app/gui/tray_icon.h"
#include "app/gui/update_window.h"

namespace zelvar::gui {

namespace {

// The program's name, as the caption of its message boxes.
QString programTitle() {
    return QCoreApplication::applicationName();
}

}  // namespace

int runTrayProgram(const QString& executablePath, const store::AliasFile& aliases, int intervalMs) {
    // A message box closing while the window is hidden must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    TFZelvar window;
    TrayIcon tray(window.popupMenu());
    ActivityWindow activity;
    AuditWindow audit;
    ErrorBoxes errors(programTitle());

    QThread thread;
    thread.setObjectName(QStringLiteral("sincronizacao"));
    // The worker is on the heap because it must be deleted on its own thread, through deleteLater
    // once the thread finishes.
    auto* worker = new SyncWorker(executablePath, aliases, intervalMs);
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);

    // The worker runs one call at a time on its thread, so a click queued during a tick waits
    // until that tick returns.
    QObject::connect(&window, &TFZelvar::stepRequested, worker, &SyncWorker::click);
    QObject::connect(worker, &SyncWorker::captionChanged, &window, &TFZelvar::setCaption);
    QObject::connect(worker, &SyncWorker::enabledChanged, &window, &TFZelvar::setStepEnabled);
    QObject::connect(worker, &SyncWorker::stepEnded, &activity, &ActivityWindow::addReport);
    QObject::connect(worker, &SyncWorker::cycleEnded, &tray, &TrayIcon::showLastCycle);
    QObject::connect(window.activityAction(), &QAction::triggered, &activity, &ActivityWindow::showActivity);
    // Both connections fire on one trigger: the audit window shows its waiting state at once, and
    // the comparison runs later on the worker thread, between steps.
    QObject::connect(window.auditAction(), &QAction::triggered, &audit, &AuditWindow::showWaiting);
    QObject::connect(window.auditAction(), &QAction::triggered, worker, &SyncWorker::audit);
    QObject::connect(worker, &SyncWorker::auditFinished, &audit, &AuditWindow::showResult);
    QObject::connect(worker, &SyncWorker::stepError, &errors,
                     [&errors](int, const QString& message) { errors.show(message); });
    // With a blocking connection the worker's showMessage returns only after the box on the GUI
    // thread is closed.
    QObject::connect(
        worker, &SyncWorker::startupMessage, &window,
        [](const QString& text) { QMessageBox::warning(nullptr, programTitle(), text); },
        Qt::BlockingQueuedConnection);
    QObject::connect(
        worker, &SyncWorker::startupError, &window,
        [](const QString& text) { QMessageBox::critical(nullptr, programTitle(), text); },
        Qt::BlockingQueuedConnection);
    // Queued: the cycle runs on while the message waits to be read.
    QObject::connect(
        worker, &SyncWorker::summariesMessage, &window,
        [](const QString& text) { QMessageBox::warning(nullptr, programTitle(), text); },
        Qt::QueuedConnection);
    QObject::connect(worker, &SyncWorker::trayIconWanted, &tray, &TrayIcon::place);
    QObject::connect(worker, &SyncWorker::startupFinished, &window, [&window](bool windowHidden) {
        if (!windowHidden)
            window.FormShow();
    });
    // exit(1) makes exec return 1, and the teardown below still runs before that status is
    // returned.
    QObject::connect(worker, &SyncWorker::lockedOut, qApp, [] { QCoreApplication::exit(1); });
    QObject::connect(&tray, &TrayIcon::showWindowRequested, &window, &TFZelvar::FormShow);
    // Not QCoreApplication::quit(): it asks every window to close first, and
    // this window refuses (it only hides), which would cancel the quit.
    QObject::connect(window.quitAction(), &QAction::triggered, qApp, [&window] {
        window.allowClose();
        QCoreApplication::exit(0);
    });
    // The dialog's exec runs a nested event loop, so this action can fire again while the dialog
    // is open; the flag lives in the lambda's own copy.
    QObject::connect(window.updateAction(), &QAction::triggered, &window, [updating = false]() mutable {
        if (updating)
            return;  // the tray menu still answers while the update window is open: one update at a time
        updating = true;
        TFAtualizarVersaoInternoZelvar update;
        update.exec();
        updating = false;
    });

    thread.start();
    // The call is queued so that start runs on the worker's thread, not on this one.
    QMetaObject::invokeMethod(worker, &SyncWorker::start, Qt::QueuedConnection);
    const int status = QApplication::exec();

    tray.remove();
    window.allowClose();
    window.close();
    // Blocking: the session is closed on its own thread before that thread is told to quit. wait
    // then holds until it has ended.
    QMetaObject::invokeMethod(worker, &SyncWorker::stop, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return status;
}

}  // namespace zelvar::gui

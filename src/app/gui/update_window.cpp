/*
 * Drives the version update dialog. The constructor builds two overlapping title labels, a gauge
 * and a one-second timer. showEvent centres the window and starts the timer, and the timer's slot
 * stops it and runs the procedure under an hourglass cursor. runProcedure runs VersionUpdate on a
 * temporary thread, queues its progress back to FTPDorvakPacketRecvd and waits in a local event
 * loop. finish sets done_, the only thing that lets the window close or answer Escape, then either
 * shows why and rejects, or starts the update program and ends this one.
 */
#include "app/gui/update_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <climits>
#include <memory>

#include "app/cycle.h"

namespace zelvar::gui {

namespace {

const QString kTitle = QStringLiteral("Atualizando versão");

// The hourglass while the procedure works; the arrow again before any message.
class HourglassCursor {
public:
    HourglassCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Restoring on destruction keeps the override balanced even when the procedure returns early.
    ~HourglassCursor() { QApplication::restoreOverrideCursor(); }
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
};

QFont titleFont() {
    QFont font(QStringLiteral("Bookman Old Style"));
    // A free font with the same metrics where the original is missing.
    font.insertSubstitutions(font.family(), {QStringLiteral("URW Bookman"), QStringLiteral("URW Bookman L")});
    // A fixed pixel size keeps the title inside the dialog's fixed geometry whatever the screen's
    // resolution.
    font.setPixelSize(27);
    font.setBold(true);
    return font;
}

}  // namespace

// Delegates to the full constructor, using the current directory as the program folder and reading
// both the configuration and the options from the default configuration path.
TFAtualizarVersaoInternoZelvar::TFAtualizarVersaoInternoZelvar(QWidget* parent)
    : TFAtualizarVersaoInternoZelvar(
          QDir::currentPath(), app::Configuracao::read(app::Configuracao::defaultPath()),
          update::UpdateOptions::read(app::Configuracao::defaultPath(), QDir::currentPath()), parent) {}

TFAtualizarVersaoInternoZelvar::TFAtualizarVersaoInternoZelvar(QString programFolder,
                                                               const app::Configuracao& config,
                                                               update::UpdateOptions options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      folder_(std::move(programFolder)),
      config_(config),
      options_(std::move(options)) {
    setObjectName(QStringLiteral("TFAtualizarVersaoInternoZelvar"));
    setFixedSize(368, 151);
    // The red label sits one pixel right and one pixel down from the blue one added next.
    Label2 = addTitle(Qt::red, 48, 19);
    Label2->setObjectName(QStringLiteral("Label2"));
    LAtualizando = addTitle(Qt::blue, 47, 18);  // over Label2: the red one shows as a shadow
    LAtualizando->setObjectName(QStringLiteral("LAtualizando"));
    GDorvak = new QProgressBar(this);
    GDorvak->setObjectName(QStringLiteral("GDorvak"));
    GDorvak->setGeometry(16, 72, 329, 17);
    GDorvak->setOrientation(Qt::Horizontal);
    // The range is 0 to 100 only until the first progress report sets the real maximum or a busy
    // bar.
    GDorvak->setRange(0, 100);
    GDorvak->setValue(0);
    GDorvak->setTextVisible(true);
    QPalette bar = GDorvak->palette();
    bar.setColor(QPalette::Highlight, Qt::blue);
    GDorvak->setPalette(bar);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFAtualizarVersaoInternoZelvar::Timer1Timer);
}

QLabel* TFAtualizarVersaoInternoZelvar::addTitle(const QColor& color, int left, int top) {
    auto* label = new QLabel(kTitle, this);
    label->setFont(titleFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAutoFillBackground(false);
    label->move(left, top);
    label->adjustSize();
    return label;
}

void TFAtualizarVersaoInternoZelvar::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The base showEvent runs first so the window knows its screen; it is then centred in that
    // screen's available area.
    if (const QScreen* s = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()));
    update();
    Timer1->start();
}

void TFAtualizarVersaoInternoZelvar::Timer1Timer() {
    // Stopped first, so a timeout arriving during the local event loop in runProcedure cannot
    // start a second run.
    Timer1->stop();
    update::UpdateReport report;
    {
        // The inner scope restores the arrow before finish shows any message box.
        const HourglassCursor hourglass;
        report = runProcedure();
    }
    finish(report);
}

// The transfer runs on a thread of its own, its progress queued to this
// window, while a local event loop keeps the window painting and the
// program's other windows working; nothing can re-enter the transfer.
update::UpdateReport TFAtualizarVersaoInternoZelvar::runProcedure() {
    const update::VersionUpdate procedure(folder_, config_.Sistema, config_.ServidorAtualizacao, options_);
    update::UpdateReport report;
    // The callback runs on the transfer thread and only posts to this window, so the gauge is
    // touched only on the GUI thread.
    const auto onBlock = [this](qint64 total, qint64 received) {
        QMetaObject::invokeMethod(
            this, [this, total, received] { FTPDorvakPacketRecvd(total, received); }, Qt::QueuedConnection);
    };
    // report is written only by the transfer thread and read only after wait, so the two threads
    // never use it at once.
    const std::unique_ptr<QThread> worker(QThread::create([&] { report = procedure.run(onBlock); }));
    QEventLoop waiting;
    // Connected before start, so a transfer that ends at once cannot finish before the loop is
    // told to quit.
    connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    worker->start();
    waiting.exec();
    // finished can arrive before the thread has fully ended; wait ensures it has ended before the
    // unique_ptr destroys it.
    worker->wait();
    return report;
}

void TFAtualizarVersaoInternoZelvar::finish(const update::UpdateReport& report) {
    done_ = true;
    if (report.end != update::UpdateEnd::Unpacked) {
        // Only Failed adds the error-box wording; any other end that is not Unpacked shows its
        // message as it stands.
        const bool error = report.end == update::UpdateEnd::Failed;
        showMessage(error ? app::errorBoxText(report.message) : report.message, report.detail, error);
        reject();
        return;
    }
    const update::IoResult started = update::VersionUpdate::startUpdateProgram(folder_);
    if (!started.ok()) {
        showMessage(app::errorBoxText(started.message()), QString(), true);
        reject();
        return;
    }
    endProgram();
    accept();
}

void TFAtualizarVersaoInternoZelvar::FTPDorvakPacketRecvd(qint64 total, qint64 received) {
    // For example, total 0 with 4096 received switches to a busy bar, and the gauge stays busy for
    // later calls that also lack a total.
    if (total <= 0 && received > 0) {
        GDorvak->setRange(0, 0);  // a busy bar: how much is left is unknown
        return;
    }
    if (total > 0) {
        // For example, total 5,000,000,000 needs shift 2: 1,250,000,000 fits in an int. received
        // 2,000,000,000 then shows as 500,000,000.
        int shift = 0;
        while ((total >> shift) > INT_MAX)
            ++shift;
        const auto maximum = static_cast<int>(total >> shift);
        if (GDorvak->maximum() != maximum || gaugeShift_ != shift) {
            gaugeShift_ = shift;
            GDorvak->setMaximum(maximum);
        }
    }
    const qint64 value = received >> gaugeShift_;
    // The clamp holds the value within the maximum, and at 0 while the bar is busy.
    GDorvak->setValue(static_cast<int>(qMin<qint64>(value, GDorvak->maximum())));
}

void TFAtualizarVersaoInternoZelvar::showMessage(const QString& text, const QString& detail, bool error) {
    // The box holds the fixed message and its OK button only; the cause goes
    // to the standard error of the program, for whoever looks into it.
    if (!detail.isEmpty() && detail != text)
        qWarning().noquote() << detail;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::NoIcon, QCoreApplication::applicationName(),
                    text, QMessageBox::Ok, this);
    box.exec();
}

void TFAtualizarVersaoInternoZelvar::endProgram() {
    QCoreApplication::quit();
}

void TFAtualizarVersaoInternoZelvar::closeEvent(QCloseEvent* event) {
    // done_ is set at the start of finish, before any box, so reject and accept can close the
    // window.
    if (done_)
        QDialog::closeEvent(event);
    else
        event->ignore();  // no close box: the procedure closes the window
}

void TFAtualizarVersaoInternoZelvar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !done_)
        return;  // Escape would close the window under the download
    QDialog::keyPressEvent(event);
}

}  // namespace zelvar::gui

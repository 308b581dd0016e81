/*
 * Tests the update window: its fixed layout and look, its refusal to close, how the progress gauge
 * follows download progress, and a whole update against a local FTP server. RecordingWindow
 * subclasses the window so that messages and requests to end the program go into fields the tests
 * read back, instead of showing a box or quitting. The widget tests need no server. The
 * UpdateWindowTest fixture skips when vsftpd is missing; otherwise it starts a server and writes a
 * stale update program into a temporary folder. Each update test calls Timer1Timer directly rather
 * than waiting for the timer, then checks messages, dialog result, visibility and files.
 */
#include "app/gui/update_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

#include "update/folder_snapshot.h"
#include "update/ftp_test_server.h"
#include "update/test_packages.h"

namespace zelvar::gui {
namespace {

using test::FtpTestServer;
using update::VersionUpdate;

// The window with its message boxes and the end of the program recorded
// instead of shown and done.
class RecordingWindow : public TFAtualizarVersaoInternoZelvar {
public:
    using TFAtualizarVersaoInternoZelvar::TFAtualizarVersaoInternoZelvar;

    // One recorded showMessage call: its text, whether it was an error, and whether no override
    // cursor was active at that moment.
    struct Message {
        QString text;
        bool error;
        bool arrowCursor;
    };
    std::vector<Message> messages;
    int endRequests = 0;

protected:
    // Captures the cursor state at the moment of the call, so the failure test can check the wait
    // cursor was removed before the message; the title argument is ignored.
    void showMessage(const QString& text, const QString&, bool error) override {
        messages.push_back({text, error, QApplication::overrideCursor() == nullptr});
    }
    // Counts the requests instead of ending the program, so a successful update can be checked
    // while the test process keeps running.
    void endProgram() override { ++endRequests; }
};

// Builds a configuration with only the system name and the update server set; an empty servidor
// means no server is configured, as in the "no server" case.
app::Configuracao configuration(const QString& servidor, const QString& sistema = QStringLiteral("Loja")) {
    app::Configuracao c;
    c.Sistema = sistema;
    c.ServidorAtualizacao = servidor;
    return c;
}

// Checks the fixed 368x151 size, the absence of any window buttons and the two overlapping title
// labels, with the red one placed one pixel right and one pixel down from the blue one.
TEST(TFAtualizarVersaoInternoZelvar, LooksAsDesigned) {
    TFAtualizarVersaoInternoZelvar window(QDir::tempPath(), configuration(QString()));
    EXPECT_EQ(window.size(), QSize(368, 151));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinMaxButtonsHint);
    const auto* red = window.findChild<QLabel*>(QStringLiteral("Label2"));
    const auto* blue = window.findChild<QLabel*>(QStringLiteral("LAtualizando"));
    ASSERT_TRUE(red && blue);
    for (const QLabel* label : {red, blue}) {
        EXPECT_EQ(label->text(), QStringLiteral("Atualizando versão"));
        EXPECT_EQ(label->font().family(), QStringLiteral("Bookman Old Style"));
        EXPECT_EQ(label->font().pixelSize(), 27);
        EXPECT_TRUE(label->font().bold());
        EXPECT_FALSE(label->autoFillBackground()) << "transparent";
        // Asks which font Qt actually resolved rather than which was requested, so this fails on a
        // machine with no Bookman-family font installed.
        EXPECT_TRUE(QFontInfo(label->font()).family().contains(QStringLiteral("Bookman")))
            << QFontInfo(label->font()).family().toStdString() << ": the free font with the same metrics";
    }
    EXPECT_EQ(red->pos(), QPoint(48, 19));
    EXPECT_EQ(blue->pos(), QPoint(47, 18));
    EXPECT_EQ(red->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(blue->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // Sibling widgets paint in child order, so a later index means the blue label paints last, on
    // top of the red one.
    EXPECT_GT(window.children().indexOf(const_cast<QLabel*>(blue)),
              window.children().indexOf(const_cast<QLabel*>(red)))
        << "the blue title is drawn over the red one";
    const QProgressBar* gauge = window.gauge();
    EXPECT_EQ(gauge->objectName(), QStringLiteral("GDorvak"));
    EXPECT_EQ(gauge->geometry(), QRect(16, 72, 329, 17));
    EXPECT_EQ(gauge->orientation(), Qt::Horizontal);
    EXPECT_EQ(gauge->minimum(), 0);
    EXPECT_EQ(gauge->maximum(), 100);
    EXPECT_EQ(gauge->value(), 0);
    EXPECT_TRUE(gauge->isTextVisible()) << "shows the percentage";
    EXPECT_EQ(gauge->palette().color(QPalette::Highlight), QColor(Qt::blue));
    // The one-second timer exists but stays idle until show starts it.
    EXPECT_EQ(window.timer()->interval(), 1000);
    EXPECT_FALSE(window.timer()->isActive());
}

// Stops the timer at the end so it cannot fire Timer1Timer and start a real download after the
// test has finished.
TEST(TFAtualizarVersaoInternoZelvar, ShowsCentredAndStartsItsTimerAndCannotBeClosedMeanwhile) {
    TFAtualizarVersaoInternoZelvar window(QDir::tempPath(), configuration(QString()));
    window.show();
    EXPECT_TRUE(window.timer()->isActive()) << "the download starts a second later";
    EXPECT_EQ(window.geometry(), QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(368, 151),
                                                     window.screen()->availableGeometry()));
    // close() returns false when the close event is ignored, which is how the window refuses to
    // close while it works.
    EXPECT_FALSE(window.close()) << "no close box";
    window.timer()->stop();
}

// Drives the progress slot directly with (total, received) pairs. With nothing announced, the
// gauge keeps its designed 0..100 range. Once a size arrives, the maximum becomes that size, for
// example 250000, and the value follows the received bytes.
TEST(TFAtualizarVersaoInternoZelvar, TheGaugeAdoptsTheAnnouncedSizeOnce) {
    TFAtualizarVersaoInternoZelvar window(QDir::tempPath(), configuration(QString()));
    const struct {
        qint64 total;
        qint64 received;
        int maximum;
        int value;
    } calls[] = {
        {0, 0, 100, 0},  // nothing announced yet
        {250000, 16384, 250000, 16384},
        {250000, 200000, 250000, 200000},
        {250000, 250000, 250000, 250000},
    };
    for (const auto& c : calls) {
        window.FTPDorvakPacketRecvd(c.total, c.received);
        EXPECT_EQ(window.gauge()->maximum(), c.maximum) << c.received;
        EXPECT_EQ(window.gauge()->value(), c.value) << c.received;
    }
    EXPECT_EQ(window.gauge()->text(), QStringLiteral("100%"));
    // Sizes over the int range cannot be set on the gauge as they are; the test expects the
    // percentage to stay correct, with 3000000000 of 6000000000 showing 50%.
    window.FTPDorvakPacketRecvd(6000000000, 3000000000);  // beyond the gauge's int range
    EXPECT_EQ(window.gauge()->text(), QStringLiteral("50%"));
}

// A server that announces no size: the gauge cannot know how far it is, so
// it runs as a busy bar (no maximum) instead of showing 100% at once; a size
// announced later makes it a gauge again.
TEST(TFAtualizarVersaoInternoZelvar, TheGaugeRunsBusyWhileNoSizeIsAnnounced) {
    TFAtualizarVersaoInternoZelvar window(QDir::tempPath(), configuration(QString()));
    // Shown so the busy mode runs on a visible bar, with the timer stopped at once so that no real
    // download starts.
    window.show();
    window.timer()->stop();
    const struct {
        qint64 total;
        qint64 received;
        int maximum;
        int value;
    } calls[] = {
        {0, 0, 100, 0},  // before the first block: the gauge as designed
        {0, 16384, 0, 0},
        {0, 900000, 0, 0},
        {2000000, 1000000, 2000000, 1000000},
    };
    for (const auto& c : calls) {
        window.FTPDorvakPacketRecvd(c.total, c.received);
        EXPECT_EQ(window.gauge()->minimum(), 0) << c.received;
        EXPECT_EQ(window.gauge()->maximum(), c.maximum) << c.received;
        // A 0..0 range is Qt's busy indicator, in which the value means nothing, so the value is
        // checked only when a maximum exists.
        if (c.maximum > 0) {
            EXPECT_EQ(window.gauge()->value(), c.value) << c.received;
        }
        if (c.total == 0 && c.received > 0) {
            EXPECT_NE(window.gauge()->text(), QStringLiteral("100%")) << c.received;
        }
    }
    EXPECT_EQ(window.gauge()->text(), QStringLiteral("50%"));
}

class UpdateWindowTest : public testing::Test {
protected:
    // Skips every test when vsftpd is absent; otherwise starts a fresh server for each test and
    // writes a stale update program script into the temporary program folder.
    void SetUp() override {
        if (!FtpTestServer::installed())
            GTEST_SKIP() << "vsftpd is not installed";
        server_ = std::make_unique<FtpTestServer>();
        // The stale script creates "antigo" when it runs, so a missing "antigo" afterwards shows
        // the old program was not the one started.
        test::writeAll(QDir(dir_.path()).filePath(VersionUpdate::kUpdateProgram),
                       "#!/bin/sh\ntouch antigo\n");
    }
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    QTemporaryDir dir_;
    std::unique_ptr<FtpTestServer> server_;
};

// Runs a whole update with the good package served, recording the cursor shape at every gauge
// change to check that the wait cursor covers the download.
TEST_F(UpdateWindowTest, ASuccessfulUpdateEndsTheProgramAndStartsTheUpdateProgram) {
    const QByteArray package = test::goodPackage();
    server_->put(VersionUpdate::kRemotePackage, package);
    RecordingWindow window(dir_.path(), configuration(server_->servidor()));
    std::vector<Qt::CursorShape> cursors;
    // valueChanged fires from inside Timer1Timer while bytes arrive, so the override cursor seen
    // here is the one active during the download.
    QObject::connect(window.gauge(), &QProgressBar::valueChanged, [&cursors] {
        const QCursor* cursor = QApplication::overrideCursor();
        cursors.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
    });
    window.show();
    // Calls the timer slot synchronously; everything checked right below has already happened when
    // this call returns.
    window.Timer1Timer();
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(std::count(cursors.begin(), cursors.end(), Qt::WaitCursor), std::ssize(cursors))
        << "the hourglass while the package arrives";
    EXPECT_TRUE(window.messages.empty()) << window.messages.front().text.toStdString();
    EXPECT_EQ(window.endRequests, 1);
    // Success accepts and hides the dialog and restores the normal cursor before Timer1Timer
    // returns.
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.gauge()->maximum(), package.size()) << "the announced size";
    EXPECT_EQ(window.gauge()->value(), package.size());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(QFile::exists(path(VersionUpdate::kPackageFile)));
    const QString ran = path(QStringLiteral("atualizador-executou.txt"));
    // The update program runs as a separate process, so the test polls every 20 ms, for up to 20
    // seconds, until its output file is non-empty.
    for (QDeadlineTimer deadline(20000); !QFileInfo(ran).size() && !deadline.hasExpired();)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo(ran).size() > 0) << "the update program ran";
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("antigo")))) << "not the stale one";
}

// Each case builds a fresh window over the same folder and server. The "no package" case must stay
// ahead of every case that puts a package, because files put on the server persist across
// iterations.
TEST_F(UpdateWindowTest, FailuresShowTheirMessageCloseTheWindowAndLeaveTheProgramRunning) {
    const struct {
        const char* name;
        QByteArray package;  // empty: none served
        QString servidor;
        QString sistema;
        QString message;
        bool error;
    } cases[] = {
        {"no server", {}, QString(), QStringLiteral("Loja"), VersionUpdate::kNotConfiguredMessage, false},
        {"no package",
         {},
         server_->servidor(),
         QStringLiteral("Loja"),
         VersionUpdate::kDownloadMessage,
         false},
        {"invalid system", test::goodPackage(), server_->servidor(), QStringLiteral("Inválido"),
         VersionUpdate::kInvalidSystemMessage, false},
        {"climbs out", test::packageWithEntryNamed("../fora.txt"), server_->servidor(),
         QStringLiteral("Loja"),
         QStringLiteral(
             "O pacote \"AtualizarVersaoZelvar.zip\" foi recusado: a entrada \"../fora.txt\" seria "
             "gravada fora da pasta do programa."),
         true},
        {"no update program", test::buildPackage({test::PackageEntry{"Leiame.txt", "x"}}),
         server_->servidor(), QStringLiteral("Loja"),
         QStringLiteral("O pacote de atualização não trouxe o programa AtualizarVersaoZelvar.exe."), true},
    };
    for (const auto& c : cases) {
        // An empty package means nothing new is served; whatever earlier cases put is still there.
        if (!c.package.isEmpty())
            server_->put(VersionUpdate::kRemotePackage, c.package);
        RecordingWindow window(dir_.path(), configuration(c.servidor, c.sistema));
        window.show();
        window.Timer1Timer();
        ASSERT_EQ(window.messages.size(), 1u) << c.name;
        EXPECT_EQ(window.messages[0].text, c.message) << c.name;
        EXPECT_EQ(window.messages[0].error, c.error) << c.name;
        EXPECT_TRUE(window.messages[0].arrowCursor) << c.name << ": the arrow is back before the message";
        EXPECT_EQ(window.endRequests, 0) << c.name;
        // Failures reject the dialog and never ask to end the program, so the old version goes on
        // running.
        EXPECT_EQ(window.result(), QDialog::Rejected) << c.name;
        EXPECT_FALSE(window.isVisible()) << c.name;
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("antigo")))) << c.name << ": nothing started";
        EXPECT_FALSE(QFile::exists(path(VersionUpdate::kPackageFile))) << c.name;
    }
}

}  // namespace
}  // namespace zelvar::gui

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // QApplication reads this variable when it is constructed, so it must be set before the
    // QApplication below.
    qputenv("QT_QPA_PLATFORM", "offscreen");  // widgets without a display, listing included
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Tests VersionUpdate end to end against a local vsftpd: connecting, checking the system name,
 * downloading the package, unpacking it into the program folder and starting the update program.
 * The fixture seeds each temporary folder with a stale update program and a read-only Leiame.txt,
 * and run records every (total, received) progress call in blocks_. Snapshots taken before and
 * after a run show which failures leave the folder untouched and which remove only the stale
 * update program. Server command counts show how often each run logged in, downloaded and quit.
 */
#include "update/version_update.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

#include "app/configuracao.h"
#include "update/folder_snapshot.h"
#include "update/ftp_test_server.h"
#include "update/test_packages.h"

namespace zelvar::test {
namespace {

using update::UpdateEnd;
using update::UpdateReport;
using update::VersionUpdate;

// Writes a marker file different from the packaged program's, so a run of the stale script can be
// told apart.
const QByteArray kStaleProgram = "#!/bin/sh\necho antigo > atualizador-antigo-executou.txt\n";

// A program folder with a stale update program and a server to update from.
class VersionUpdateTest : public testing::Test {
protected:
    void SetUp() override {
        if (!FtpTestServer::installed())
            GTEST_SKIP() << "vsftpd is not installed";
        server_ = std::make_unique<FtpTestServer>();
        writeAll(path(VersionUpdate::kUpdateProgram), kStaleProgram);
        writeAll(path(QStringLiteral("Leiame.txt")), "Versão antiga\r\n");
        // Made read-only so unpacking has to replace a file it cannot write into.
        QFile::setPermissions(path(QStringLiteral("Leiame.txt")), QFile::ReadOwner | QFile::ReadGroup);
    }
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    void serve(const QByteArray& package) const { server_->put(VersionUpdate::kRemotePackage, package); }
    // Builds a fresh VersionUpdate for each call, while blocks_ accumulates across every call
    // within one test.
    UpdateReport run(const QString& sistema, const QString& servidor) {
        return VersionUpdate(dir_.path(), sistema, servidor).run([this](qint64 total, qint64 received) {
            blocks_.emplace_back(total, received);
        });
    }
    UpdateReport run() { return run(QStringLiteral("Loja"), server_->servidor()); }

    QTemporaryDir dir_;
    std::unique_ptr<FtpTestServer> server_;
    std::vector<std::pair<qint64, qint64>> blocks_;
};

TEST_F(VersionUpdateTest, UnpacksThePackageDeletesItAndStartsTheUpdateProgram) {
    const QByteArray package = goodPackage();
    serve(package);
    const UpdateReport report = run();
    ASSERT_EQ(report.end, UpdateEnd::Unpacked) << report.detail.toStdString();
    EXPECT_TRUE(report.message.isEmpty());
    for (const auto& [file, content] : goodPackageFiles())
        EXPECT_EQ(readAll(path(file)), content) << file.toStdString();
    EXPECT_FALSE(QFile::exists(path(VersionUpdate::kPackageFile))) << "no package left behind";
    ASSERT_FALSE(blocks_.empty());
    // The first progress call already carries the size the server announced, and the last one has
    // received all of it.
    EXPECT_EQ(blocks_.front().first, package.size()) << "the announced size";
    EXPECT_EQ(blocks_.back().second, package.size());
    // Exactly one QUIT shows the session was closed after the download.
    EXPECT_EQ(server_->commandCount(QStringLiteral("QUIT")), 1) << "disconnected";

    ASSERT_TRUE(VersionUpdate::startUpdateProgram(dir_.path()).ok());
    const QString ran = path(QStringLiteral("atualizador-executou.txt"));
    for (QDeadlineTimer deadline(20000); !QFileInfo(ran).size() && !deadline.hasExpired();)
        QThread::msleep(20);
    // The packaged script writes out its working folder; comparing against the canonical path
    // keeps a symlinked temporary path from causing a false mismatch.
    EXPECT_EQ(readAll(ran).trimmed(), QFile::encodeName(QDir(dir_.path()).canonicalPath()))
        << "the update program ran in the program's folder";
}

TEST_F(VersionUpdateTest, AnEmptySystemNamePasses) {
    serve(goodPackage());
    const UpdateReport report = run(QString(), server_->servidor());
    EXPECT_EQ(report.end, UpdateEnd::Unpacked) << report.detail.toStdString();
}

TEST_F(VersionUpdateTest, ConnectionFailuresTryTwiceAndTouchNothing) {
    FtpTestServer::Options otherPassword;
    otherPassword.password = QStringLiteral("outra");
    // A second server with another password makes every login on it fail.
    const FtpTestServer wrongPassword(otherPassword);
    const struct {
        const char* name;
        QString servidor;
        // Two logins on the wrong-password server show the connection is tried twice before giving
        // up; cases that never reach that server expect zero.
        int logins;  // on wrongPassword
        QString message;
    } cases[] = {
        {"wrong password", wrongPassword.servidor(), 2, VersionUpdate::kConnectionMessage},
        {"refused", QStringLiteral("127.0.0.1:%1").arg(closedPort()), 0, VersionUpdate::kConnectionMessage},
        {"no server configured", QString(), 0, VersionUpdate::kNotConfiguredMessage},
        {"malformed server", QStringLiteral("127.0.0.1:porta"), 0, VersionUpdate::kNotConfiguredMessage},
    };
    for (const auto& c : cases) {
        // The count is cumulative over the cases, so each case checks only its own difference.
        const int loginsBefore = wrongPassword.commandCount(QStringLiteral("USER tamborel2"));
        const auto before = snapshot(dir_.path());
        const UpdateReport report = run(QStringLiteral("Loja"), c.servidor);
        EXPECT_EQ(report.end, UpdateEnd::NoConnection) << c.name;
        EXPECT_EQ(report.message, c.message) << c.name;
        EXPECT_FALSE(report.detail.isEmpty()) << c.name;
        EXPECT_EQ(wrongPassword.commandCount(QStringLiteral("USER tamborel2")) - loginsBefore, c.logins)
            << c.name;
        // A failure to connect must not touch the folder, not even the stale update program.
        EXPECT_EQ(snapshot(dir_.path()), before) << c.name;
    }
}

// The name read from Tamborel.ini is checked after connecting and before any download: each case
// logs in and quits, and no RETR is ever sent.
TEST_F(VersionUpdateTest, AnInvalidOrMissingSystemNameDownloadsNothing) {
    serve(goodPackage());
    const struct {
        const char* name;
        QByteArray ini;
    } cases[] = {
        {"Inválido", "[BDados]\r\nSistema=Inv\xE1lido\r\n"},  // as Windows writes it
        {"missing key", "[BDados]\r\nTipo=MSSQL\r\n"},
        {"missing file", QByteArray()},
    };
    for (const auto& c : cases) {
        const QString ini = path(QStringLiteral("Tamborel.ini"));
        // Removes the file left by the previous case, so that "missing file" really reads no file.
        QFile::remove(ini);
        if (!c.ini.isEmpty())
            writeAll(ini, c.ini);
        const auto before = snapshot(dir_.path());
        const app::Configuracao config = app::Configuracao::read(ini);
        const UpdateReport report = run(config.Sistema, server_->servidor());
        EXPECT_EQ(report.end, UpdateEnd::InvalidSystem) << c.name;
        EXPECT_EQ(report.message, VersionUpdate::kInvalidSystemMessage) << c.name;
        EXPECT_EQ(snapshot(dir_.path()), before)
            << c.name << ": the stale update program stays, nothing comes";
    }
    EXPECT_EQ(server_->commandCount(QStringLiteral("USER tamborel2")), 3) << "connected each time";
    EXPECT_EQ(server_->commandCount(QStringLiteral("RETR")), 0);
    EXPECT_EQ(server_->commandCount(QStringLiteral("QUIT")), 3) << "and disconnected";
}

// With nothing served, the download fails. The stale update program is still deleted, so
// startUpdateProgram then finds nothing to start.
TEST_F(VersionUpdateTest, AMissingPackageDeletesTheStaleUpdateProgramAndLeavesNoPackage) {
    const UpdateReport report = run();
    EXPECT_EQ(report.end, UpdateEnd::DownloadFailed);
    EXPECT_EQ(report.message,
              QStringLiteral("Problemas ao descarregar arquivo \"AtualizarVersaoZelvar.zip\""));
    EXPECT_TRUE(report.detail.contains(QStringLiteral("não existe"))) << report.detail.toStdString();
    EXPECT_FALSE(QFile::exists(path(VersionUpdate::kUpdateProgram))) << "the stale one is gone";
    EXPECT_FALSE(QFile::exists(path(VersionUpdate::kPackageFile)));
    EXPECT_FALSE(VersionUpdate::startUpdateProgram(dir_.path()).ok()) << "nothing to start";
}

// Each refused package still costs the stale update program, so the expected snapshot is the
// folder before the run minus that one file.
TEST_F(VersionUpdateTest, ARefusedOrCorruptedPackageChangesNothingButTheStaleProgram) {
    const struct {
        const char* name;
        QByteArray package;
        const char* says;
    } cases[] = {
        {"corrupted", corruptedPackage(), "está corrompida"},
        {"climbs out", packageWithEntryNamed("../AtualizarVersaoZelvar.exe"),
         "seria gravada fora da pasta do programa"},
        {"absolute", packageWithEntryNamed("/tmp/AtualizarVersaoZelvar.exe"),
         "seria gravada fora da pasta do programa"},
    };
    for (const auto& c : cases) {
        // Writes the stale program again, because the previous case deleted it.
        writeAll(path(VersionUpdate::kUpdateProgram), kStaleProgram);
        auto expected = snapshot(dir_.path());
        expected.erase(VersionUpdate::kUpdateProgram);
        serve(c.package);
        const UpdateReport report = run();
        EXPECT_EQ(report.end, UpdateEnd::Failed) << c.name;
        EXPECT_TRUE(report.message.contains(QString::fromUtf8(c.says)))
            << c.name << ": " << report.message.toStdString();
        EXPECT_EQ(snapshot(dir_.path()), expected) << c.name << ": no file written, no package left";
        EXPECT_FALSE(VersionUpdate::startUpdateProgram(dir_.path()).ok()) << c.name;
    }
    // Absolute and climbing entry names must not have written anything outside, neither in /tmp
    // nor in the folder above the program folder.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/AtualizarVersaoZelvar.exe")));
    EXPECT_FALSE(QFile::exists(QFileInfo(dir_.path()).dir().filePath(VersionUpdate::kUpdateProgram)));
}

}  // namespace
}  // namespace zelvar::test

// What an update may write: the caps on the download and on what a package
// unpacks to, counted on the bytes themselves, and a full disk said as such.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "update/folder_snapshot.h"
#include "update/ftp_client.h"
#include "update/ftp_test_server.h"
#include "update/small_disk.h"
#include "update/test_packages.h"
#include "update/version_update.h"
#include "update/zip_extractor.h"

namespace zelvar::test {
namespace {

using update::UpdateEnd;
using update::UpdateLimits;
using update::UpdateReport;
using update::VersionUpdate;

// Test sizes are given in kilobytes of 1024 bytes, so 100 * kKilobyte is the 102400 the messages
// quote.
constexpr qint64 kKilobyte = 1024;
const QByteArray kFourLetters = "ACGT";  // deflates to about a quarter
// All 256 byte values once each; data drawn from them barely compresses, so its packed and
// unpacked sizes stay close.
const QByteArray kAnyByte = [] {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    return all;
}();

// Zeros deflate about a thousand to one, which makes the bomb and padding cases.
QByteArray zeros(qint64 size) {
    return QByteArray(size, '\0');
}

TEST(UpdateLimits, TheDefaultsAreTheDocumentedOnes) {
    const UpdateLimits limits;
    EXPECT_EQ(limits.download, 200 * UpdateLimits::kMegabyte);
    EXPECT_EQ(limits.unpacked, 500 * UpdateLimits::kMegabyte);
    EXPECT_EQ(limits.entry, 250 * UpdateLimits::kMegabyte);
    EXPECT_EQ(limits.ratio, 200);
    // The ratio cap applies only above this floor: the 1 MB of zeros in the passing test expands
    // far past 200 times and is still accepted.
    EXPECT_EQ(limits.ratioFloor, UpdateLimits::kMegabyte);
}

class UnpackLimits : public testing::Test {
protected:
    void SetUp() override {
        QDir(dir_.path()).mkdir(QStringLiteral("instalacao"));
        writeAll(QDir(folder()).filePath(QStringLiteral("Leiame.txt")), "Versão antiga\r\n");
    }
    QString folder() const { return dir_.filePath(QStringLiteral("instalacao")); }
    // The package is written beside the installation folder, not in it, so the folder's snapshot
    // sees only what unpacking changes.
    QString write(const QByteArray& package) const {
        const QString path = dir_.filePath(QStringLiteral("AtualizarVersaoZelvar.zip"));
        writeAll(path, package);
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(UnpackLimits, PackagesOverALimitAreRefusedAndLeaveTheFolderAsItWas) {
    // One entry at most 102400 bytes unpacked, all entries together at most 256000.
    UpdateLimits small;
    small.entry = 100 * kKilobyte;
    small.unpacked = 250 * kKilobyte;
    const QByteArray leiame = "Versão nova\r\n";
    // 92160 bytes, under the entry cap; three copies, 276480 bytes, pass the total cap.
    const QByteArray incompressible = patternedData(90 * kKilobyte, kAnyByte);
    const struct {
        const char* name;
        QByteArray package;
        UpdateLimits limits;
        const char* says;
    } cases[] = {
        // 20 MB of zeros deflate to about 20 KB: a thousand to one.
        {"bomb, default limits",
         buildPackage({fileEntry("Leiame.txt", leiame), fileEntry("bomba.dat", zeros(20 << 20))}),
         UpdateLimits{}, "a entrada \"bomba.dat\" se expande mais de 200 vezes"},
        {"one entry too large",
         buildPackage({fileEntry("Leiame.txt", leiame),
                       fileEntry("grande.dat", patternedData(101 * kKilobyte, kAnyByte))}),
         small, "a entrada \"grande.dat\" passa do limite de 102400 bytes descompactada"},
        {"too much together",
         buildPackage({fileEntry("Leiame.txt", leiame), fileEntry("a.dat", incompressible),
                       fileEntry("b.dat", incompressible), fileEntry("c.dat", incompressible)}),
         small, "descompactado passa do limite de 256000 bytes"},
        // The archive states 1 KB; the data holds 20 MB of zeros.
        {"states less than it holds, default limits",
         withStatedSize(
             buildPackage({fileEntry("Leiame.txt", leiame), fileEntry("bomba.dat", zeros(20 << 20))}),
             "bomba.dat", 1024),
         UpdateLimits{},
         "\"bomba.dat\" do pacote \"AtualizarVersaoZelvar.zip\" está corrompida: mais de 1024 bytes"},
        {"states less than it holds, within the ratio",
         withStatedSize(buildPackage({fileEntry("Leiame.txt", leiame), fileEntry("a.dat", incompressible)}),
                        "a.dat", 1000),
         small, "está corrompida: mais de 1000 bytes"},
    };
    // Every case must fail, name its reason and leave the folder as it was, old Leiame.txt
    // included.
    for (const auto& c : cases) {
        const auto before = snapshot(folder());
        // Unpacking is called directly with the case's limits, without an update run or a server.
        const update::IoResult result = update::extractArchive(write(c.package), folder(), c.limits);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_TRUE(result.message().contains(QString::fromUtf8(c.says)))
            << c.name << ": " << result.message().toStdString();
        EXPECT_EQ(folderDifferences(before, snapshot(folder())), "") << c.name;
    }
}

TEST_F(UnpackLimits, SmallRunsOfOneByteAndPackagesWithinTheLimitsPass) {
    // 1 MB of zeros is exactly ratioFloor, so its thousand-to-one ratio is allowed.
    const QByteArray padded = zeros(UpdateLimits::kMegabyte);  // a thousand to one, but within the floor
    // 300 KB of four letters deflate about four to one, well within ratio 200 and the default
    // caps.
    const QByteArray text = patternedData(300 * kKilobyte, kFourLetters);
    const update::IoResult result = update::extractArchive(
        write(buildPackage({fileEntry("vazio.db", padded), fileEntry("texto.txt", text)})), folder());
    ASSERT_TRUE(result.ok()) << result.message().toStdString();
    EXPECT_EQ(readAll(QDir(folder()).filePath(QStringLiteral("vazio.db"))), padded);
    EXPECT_EQ(readAll(QDir(folder()).filePath(QStringLiteral("texto.txt"))), text);
}

// A stated size that lies is caught at the first block past it, not after the
// whole entry is written: on a disk of 4 MB the 20 MB entry would fill it.
TEST_F(UnpackLimits, AnEntryLargerThanItStatesStopsBeforeFillingTheDisk) {
    // A 4 MB disk; the entry's real 20 MB would not fit on it.
    const SmallDisk disk(4 << 20);
    if (!disk.valid())
        GTEST_SKIP() << "no tmpfs mount (needs root)";
    writeAll(disk.filePath(QStringLiteral("Leiame.txt")), "Versão antiga\r\n");
    // The package stays on the ordinary disk in dir_; only the unpacking goes to the small one.
    const QByteArray package =
        withStatedSize(buildPackage({fileEntry("bomba.dat", zeros(20 << 20))}), "bomba.dat", 1024);
    const auto before = snapshot(disk.path());
    const update::IoResult result = update::extractArchive(write(package), disk.path());
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.message().contains(QStringLiteral("está corrompida: mais de 1024 bytes")))
        << result.message().toStdString();
    EXPECT_EQ(folderDifferences(before, snapshot(disk.path())), "");
}

class DownloadLimits : public testing::Test {
protected:
    void SetUp() override {
        if (!FtpTestServer::installed())
            GTEST_SKIP() << "vsftpd is not installed";
        server_ = std::make_unique<FtpTestServer>();
    }

    QTemporaryDir dir_;
    std::unique_ptr<FtpTestServer> server_;
};

TEST_F(DownloadLimits, TheClientStopsAtTheCapWritingNoMore) {
    // 300 KB that barely compress, three times the cap passed as the last argument to download.
    const QByteArray file = patternedData(300 * kKilobyte, kAnyByte);
    server_->put(VersionUpdate::kRemotePackage, file);
    update::FtpClient ftp;
    ASSERT_TRUE(ftp.connect({QStringLiteral("127.0.0.1"), server_->port()}, VersionUpdate::kUser,
                            VersionUpdate::kPassword)
                    .ok());
    const QString local = dir_.filePath(VersionUpdate::kPackageFile);
    qint64 written = 0;
    // The progress callback records the bytes received so far, which must never pass the cap.
    const update::IoResult result = ftp.download(
        VersionUpdate::kRemotePackage, local, [&](qint64, qint64 received) { written = received; },
        100 * kKilobyte);
    EXPECT_FALSE(result.ok());
    // overLimit marks a cap hit as distinct from other download failures.
    EXPECT_TRUE(result.overLimit());
    EXPECT_TRUE(result.message().contains(QStringLiteral("passa do limite de 102400 bytes")))
        << result.message().toStdString();
    EXPECT_LE(QFileInfo(local).size(), 100 * kKilobyte) << "nothing past the cap reaches the disk";
    EXPECT_LE(written, 100 * kKilobyte);
}

// The procedure on a program folder of 1 MB (a tmpfs): the disk fills while
// the package arrives, or while it is unpacked.
TEST_F(DownloadLimits, AFullDiskIsSaidAsSuchAndLeavesTheFolderAsItWas) {
    const struct {
        const char* name;
        QByteArray package;
    } cases[] = {
        {"while downloading", buildPackage({fileEntry("grande.dat", patternedData(2 << 20, kAnyByte))})},
        // About 700 KB that unpack to 2.5 MB.
        {"while unpacking",
         buildPackage({fileEntry("Leiame.txt", "Versão nova\r\n"),
                       fileEntry("texto.txt", patternedData(2560 * kKilobyte, kFourLetters))})},
    };
    for (const auto& c : cases) {
        // A fresh 1 MB disk for each case, so leftovers of the first cannot fill the second;
        // GTEST_SKIP ends the whole test, not only the case.
        const SmallDisk disk(1 << 20);
        if (!disk.valid())
            GTEST_SKIP() << "no tmpfs mount (needs root)";
        writeAll(disk.filePath(QStringLiteral("Leiame.txt")), "Versão antiga\r\n");
        const auto before = snapshot(disk.path());
        // Replaces the package the previous case served.
        server_->put(VersionUpdate::kRemotePackage, c.package);
        const UpdateReport report =
            VersionUpdate(disk.path(), QStringLiteral("Loja"), server_->servidor()).run({});
        EXPECT_EQ(report.end, UpdateEnd::Failed) << c.name << ": " << report.detail.toStdString();
        EXPECT_TRUE(report.message.startsWith(QStringLiteral("Espaço insuficiente em disco para gravar ")))
            << c.name << ": " << report.message.toStdString();
        // An empty difference means whatever was partly written, download or unpacked files, was
        // removed and the old Leiame.txt kept.
        EXPECT_EQ(folderDifferences(before, snapshot(disk.path())), "") << c.name;
    }
}

TEST_F(DownloadLimits, APackageOverTheDownloadCapIsRefusedWithItsReason) {
    QTemporaryDir folder;
    writeAll(QDir(folder.path()).filePath(QStringLiteral("Leiame.txt")), "Versão antiga\r\n");
    // About 300 KB of data that barely compresses, so the archive passes the 204800-byte cap set
    // below.
    server_->put(VersionUpdate::kRemotePackage,
                 buildPackage({fileEntry("grande.dat", patternedData(300 * kKilobyte, kAnyByte))}));
    update::UpdateOptions options;
    // 200 KB, 204800 bytes, in place of the default cap.
    options.limits.download = 200 * kKilobyte;
    const auto before = snapshot(folder.path());
    const UpdateReport report =
        VersionUpdate(folder.path(), QStringLiteral("Loja"), server_->servidor(), options).run({});
    EXPECT_EQ(report.end, UpdateEnd::Failed);
    EXPECT_TRUE(report.message.contains(QStringLiteral("passa do limite de 204800 bytes")))
        << report.message.toStdString();
    EXPECT_EQ(folderDifferences(before, snapshot(folder.path())), "");
}

}  // namespace
}  // namespace zelvar::test

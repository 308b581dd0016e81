// Installing a package into the program's folder: everything checked before
// the first file is replaced, a failure part-way undone, and names matched
// without regard to letter case as on the stores' Windows machines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "update/folder_snapshot.h"
#include "update/ftp_test_server.h"
#include "update/test_packages.h"
#include "update/version_update.h"
#include "update/zip_extractor.h"

namespace zelvar::test {
namespace {

using update::extractArchive;
using update::VersionUpdate;

// CRLF line ends as the stores' files have. The old Leiame.txt is made read-only in SetUp, and the
// snapshots compare its mode too.
const QByteArray kOldLeiame = "Versão antiga\r\n";
const QByteArray kNewLeiame = "Versão nova\r\n";

// Permission bits together with setuid, setgid and sticky, without the file type; if stat fails,
// the zeroed s gives 0.
unsigned modeOf(const QString& path) {
    struct stat s {};
    ::stat(QFile::encodeName(path).constData(), &s);
    return s.st_mode & 07777;
}

// Every file and folder with its content and permissions.
std::map<QString, QByteArray> snapshotWithModes(const QString& folder) {
    // Appends '|' and the octal mode to each entry, so a change of permissions alone counts as a
    // difference. For example, the read-only Leiame.txt becomes its bytes followed by "|440".
    auto entries = snapshot(folder);
    for (auto& [path, content] : entries)
        content += "|" + QByteArray::number(modeOf(QDir(folder).filePath(path)), 8);
    return entries;
}

// An installation with a read-only Leiame.txt, a folder bin and Relatórios.
class Install : public testing::Test {
protected:
    void SetUp() override {
        QDir(dir_.path()).mkpath(QStringLiteral("instalacao/bin"));
        QDir(dir_.path()).mkpath(QStringLiteral("instalacao/Relatórios"));
        writeAll(path(QStringLiteral("Tamborel.ini")), "[BDados]\r\nSistema=Loja\r\n");
        writeAll(path(QStringLiteral("bin/zelvar.dat")), "programa antigo");
        writeAll(path(QStringLiteral("Relatórios/Vendas.txt")), "vendas");
        writeAll(path(QStringLiteral("Leiame.txt")), kOldLeiame);
        // Read-only even for its owner, so a replace has to cope with a file it cannot write.
        QFile::setPermissions(path(QStringLiteral("Leiame.txt")), QFile::ReadOwner | QFile::ReadGroup);
    }
    QString folder() const { return dir_.filePath(QStringLiteral("instalacao")); }
    QString path(const QString& name) const { return QDir(folder()).filePath(name); }
    // The package always goes to one fixed path beside the installation, overwriting the previous
    // case's package.
    QString write(const QByteArray& package) const {
        const QString file = dir_.filePath(QStringLiteral("AtualizarVersaoZelvar.zip"));
        writeAll(file, package);
        return file;
    }

    QTemporaryDir dir_;
};

// Each case lists Leiame.txt first, a file that would be replaced before the faulty entry is
// reached. An unchanged folder therefore shows that every check ran before any replace. Each case
// matches one fragment of its message.
TEST_F(Install, APackageFailingTheChecksLeavesTheFolderByteForByteAsItWas) {
    const PackageEntry leiame = fileEntry("Leiame.txt", kNewLeiame);  // would be replaced first
    // 300 characters plus ".txt": a single name that is longer than allowed.
    const QByteArray longName = QByteArray(300, 'n') + ".txt";
    QByteArray longPath;
    // 21 folders of 200 characters, each with its '/', make 21 × 201 = 4221 characters before
    // "x.txt".
    for (int i = 0; i < 21; ++i)
        longPath += QByteArray(200, char('a' + i)) + "/";
    const struct {
        const char* name;
        std::vector<PackageEntry> entries;
        const char* says;
    } cases[] = {
        {"a 300-character name", {leiame, fileEntry(longName, "x")}, "tem um nome longo demais"},
        {"a path of 4,200 characters",
         {leiame, fileEntry(longPath + "x.txt", "x")},
         "tem um caminho longo demais"},
        {"a file named like a folder",
         {leiame, fileEntry("bin", "x")},
         "\"bin\" é um arquivo, mas \"bin\" é uma pasta"},
        {"a file named like a folder, another case",
         {leiame, fileEntry("BIN", "x")},
         "é um arquivo, mas \"bin\" é uma pasta"},
        {"a folder where a file is",
         {leiame, fileEntry("Tamborel.ini/x.txt", "x")},
         "precisa da pasta \"Tamborel.ini\", que é um arquivo"},
        {"a folder where the package puts a file",
         {leiame, fileEntry("novo", "x"), fileEntry("novo/x.txt", "x")},
         "precisa da pasta \"novo\", que é um arquivo"},
        {"a file where the package makes a folder",
         {leiame, fileEntry("novo/x.txt", "x"), fileEntry("novo", "x")},
         "é um arquivo, mas \"novo\" é uma pasta"},
        {"two entries differing in case",
         {leiame, fileEntry("Notas.txt", "a"), fileEntry("NOTAS.TXT", "b")},
         "a entrada \"NOTAS.TXT\" tem o mesmo nome que \"Notas.txt\", a menos de maiúsculas e minúsculas"},
        {"two entries differing in the case of a folder",
         {leiame, fileEntry("bin/novo.dat", "a"), fileEntry("BIN/Novo.dat", "b")},
         "tem o mesmo nome que \"bin/novo.dat\""},
        {"an entry twice",
         {leiame, fileEntry("Notas.txt", "a"), fileEntry("sub/../Notas.txt", "b")},
         "tem o mesmo nome que \"Notas.txt\""},
    };
    for (const auto& c : cases) {
        // A new snapshot per case, since each failed run must leave the folder exactly as it found
        // it.
        const auto before = snapshotWithModes(folder());
        const update::IoResult result = extractArchive(write(buildPackage(c.entries)), folder());
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_TRUE(result.message().contains(QString::fromUtf8(c.says)))
            << c.name << ": " << result.message().toStdString();
        EXPECT_EQ(folderDifferences(before, snapshotWithModes(folder())), "") << c.name;
    }
}

// A folder the update cannot write in: the check runs as an unprivileged
// user (root may write anywhere), through the extraction helper.
TEST_F(Install, AFolderThatCannotBeWrittenIsFoundBeforeAnyReplace) {
    // setpriv needs root to switch users, and chown needs root to hand the folder and two files to
    // nobody.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the folder to another user";
    constexpr uid_t kNobody = 65534;
    // Others may enter and read the temporary folder, so the helper running as nobody reaches the
    // installation and the archive.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther);
    for (const QString& name : {QString(), QStringLiteral("Leiame.txt"), QStringLiteral("Tamborel.ini")})
        ASSERT_EQ(::chown(QFile::encodeName(path(name)).constData(), kNobody, kNobody), 0);
    // bin stays root's, 0755: nobody may not write in it.
    const QString archive =
        write(buildPackage({fileEntry("Leiame.txt", kNewLeiame), fileEntry("bin/zelvar.dat", "novo")}));
    // Readable by others so that the helper, running as nobody, can open it.
    QFile::setPermissions(archive, QFile::ReadOwner | QFile::ReadOther);
    const auto before = snapshotWithModes(folder());
    QProcess helper;
    // Runs the extraction helper with nobody's user and group and no supplementary groups. The
    // helper exits with 1 and prints the message on failure.
    helper.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                             QStringLiteral("--clear-groups"),
                                             QStringLiteral(ZELVAR_EXTRACT_HELPER), archive, folder()});
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(helper.readAllStandardError())
            .contains(
                QStringLiteral("sem permissão para gravar na pasta %1").arg(path(QStringLiteral("bin")))));
    EXPECT_EQ(folderDifferences(before, snapshotWithModes(folder())), "");
}

// An immutable file (chattr +i) cannot be moved aside even by root, and no
// check looks for it: its replace fails after the files before it were
// replaced and a folder was made.
TEST_F(Install, AFailureAfterSomeReplacesPutsTheFolderBackAsItWas) {
    // Listed after Leiame.txt, bin/zelvar.dat and the new Novo folder and before zz-depois.txt, so
    // its failing replace comes after earlier replaces and after a folder was created.
    const QString locked = path(QStringLiteral("z-travado.dll"));
    writeAll(locked, "biblioteca antiga");
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), locked});
    if (!chattr.waitForFinished(10000) || chattr.exitCode() != 0)
        GTEST_SKIP() << "cannot make a file immutable here";
    const auto before = snapshotWithModes(folder());
    const QByteArray package =
        buildPackage({fileEntry("Leiame.txt", kNewLeiame), fileEntry("bin/zelvar.dat", "novo"),
                      fileEntry("Novo/arquivo.txt", "novo"), fileEntry("z-travado.dll", "nova"),
                      fileEntry("zz-depois.txt", "depois")});
    const update::IoResult result = extractArchive(write(package), folder());
    // Clears the flag before any assertion, so that a failing test does not leave a file the
    // temporary folder cannot delete.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), locked});
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.message().contains(QStringLiteral("Não foi possível gravar %1").arg(locked)))
        << result.message().toStdString();
    EXPECT_EQ(folderDifferences(before, snapshotWithModes(folder())), "")
        << "replaced files back, new files and folders gone";
}

TEST_F(Install, NamesMatchExistingFilesAndFoldersWhateverTheirCase) {
    // An explicit folder entry in capitals, with its name as cp850 bytes, that must match the
    // existing Relatórios.
    PackageEntry folderEntry = fileEntry(cp850(QStringLiteral("RELATÓRIOS/")), {});
    folderEntry.folder = true;
    folderEntry.unixMode = 040755;
    const QByteArray package =
        buildPackage({fileEntry("LEIAME.TXT", kNewLeiame), folderEntry,
                      fileEntry(cp850(QStringLiteral("RELATÓRIOS/Instalação.txt")), "instalação"),
                      fileEntry("Bin/ZELVAR.DAT", "programa novo"), fileEntry("Bin/Novo.dat", "novo")});
    const update::IoResult result = extractArchive(write(package), folder());
    ASSERT_TRUE(result.ok()) << result.message().toStdString();
    const auto files = snapshot(folder());
    // Existing files and folders keep their own case (Leiame.txt, bin, Relatórios), while new
    // files keep the package's case. Tamborel.ini and Vendas.txt stay untouched.
    std::map<QString, QByteArray> expected = {
        {QStringLiteral("Tamborel.ini"), "[BDados]\r\nSistema=Loja\r\n"},
        {QStringLiteral("Leiame.txt"), kNewLeiame},  // the existing name is kept
        {QStringLiteral("bin"), "<pasta>"},
        {QStringLiteral("bin/zelvar.dat"), "programa novo"},
        {QStringLiteral("bin/Novo.dat"), "novo"},  // a new file keeps the package's name
        {QStringLiteral("Relatórios"), "<pasta>"},
        {QStringLiteral("Relatórios/Vendas.txt"), "vendas"},
        {QStringLiteral("Relatórios/Instalação.txt"), "instalação"},
    };
    EXPECT_EQ(files, expected);
}

class CaseOfTheUpdateProgram : public testing::Test {
protected:
    // A fresh vsftpd for each test, because VersionUpdate downloads kRemotePackage from the
    // servidor() address.
    void SetUp() override {
        if (!FtpTestServer::installed())
            GTEST_SKIP() << "vsftpd is not installed";
        server_ = std::make_unique<FtpTestServer>();
    }
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    QTemporaryDir dir_;
    std::unique_ptr<FtpTestServer> server_;
};

TEST_F(CaseOfTheUpdateProgram, IsFoundToStartAndAStaleOneIsDeletedWhateverItsCase) {
    // A stale update program in other capitals; its script would leave antigo-executou.txt if it
    // were the one started.
    writeAll(path(QStringLiteral("ATUALIZARVERSAOZELVAR.EXE")), "#!/bin/sh\ntouch antigo-executou.txt\n");
    PackageEntry program = fileEntry("atualizarversaozelvar.EXE", updateProgramScript());
    // An executable mode, so the unpacked script can be started.
    program.unixMode = 0100755;
    server_->put(VersionUpdate::kRemotePackage, buildPackage({program}));
    const update::UpdateReport report =
        VersionUpdate(dir_.path(), QStringLiteral("Loja"), server_->servidor()).run({});
    // Unpacked is the expected end after a successful download and extraction; detail explains any
    // other end.
    ASSERT_EQ(report.end, update::UpdateEnd::Unpacked) << report.detail.toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ATUALIZARVERSAOZELVAR.EXE"))))
        << "the stale one went first";
    EXPECT_EQ(readAll(path(QStringLiteral("atualizarversaozelvar.EXE"))), updateProgramScript());
    const update::IoResult started = VersionUpdate::startUpdateProgram(dir_.path());
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    const QString ran = path(QStringLiteral("atualizador-executou.txt"));
    // Polls every 20 ms for up to 20 seconds until the started program's marker file has content.
    for (QDeadlineTimer deadline(20000); !QFileInfo(ran).size() && !deadline.hasExpired();)
        QThread::msleep(20);
    EXPECT_GT(QFileInfo(ran).size(), 0) << "the update program ran";
    // The stale program was deleted rather than started.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("antigo-executou.txt"))));
}

}  // namespace
}  // namespace zelvar::test

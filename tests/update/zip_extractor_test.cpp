/*
 * Tests the ZIP extraction layer: entry names become paths that stay inside the target folder or
 * are refused, names are decoded as CP850 unless flagged as UTF-8, and extractArchive unpacks a
 * package into a folder. The ZipExtractor fixture creates an "instalacao" folder holding a
 * Tamborel.ini and a read-only Leiame.txt, and write places the archive beside that folder rather
 * than inside it. The tests check contents, Unix modes and timestamps after a good extraction, and
 * check that every refused or damaged package leaves the folder's snapshot unchanged. The last
 * test runs a separate helper program, dropping to an unprivileged user when run as root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "update/folder_snapshot.h"
#include "update/test_packages.h"
#include "update/zip_entry_name.h"
#include "update/zip_extractor.h"

namespace zelvar::test {
namespace {

using update::extractArchive;

// Returns the permission bits plus the setuid, setgid and sticky bits. The stat result is not
// checked, so a missing file reads as 0 from the zeroed struct.
unsigned modeOf(const QString& path) {
    struct stat s {};
    ::stat(QFile::encodeName(path).constData(), &s);
    return s.st_mode & 07777;
}

// An accepted name comes back with forward slashes and with its "." and ".." segments resolved;
// "sub/.." resolves to the empty path, the folder itself. A name that would climb above the
// folder, starts at a root, carries a drive letter or is a UNC path yields no value.
TEST(EntryName, StaysInsideTheFolderOrIsRefused) {
    const struct {
        const char* name;
        const char* path;  // nullptr: refused
    } cases[] = {
        {"a.txt", "a.txt"},
        {"sub/a.txt", "sub/a.txt"},
        {"./a.txt", "a.txt"},
        {"sub/../a.txt", "a.txt"},
        {"sub\\a.txt", "sub/a.txt"},
        {"sub//a.txt", "sub/a.txt"},
        {"sub/", "sub"},
        {"sub/..", ""},
        {"..a.txt", "..a.txt"},
        {"../evil", nullptr},
        {"..", nullptr},
        {"/tmp/evil", nullptr},
        {"/", nullptr},
        {"..\\evil", nullptr},
        {"sub/../../evil", nullptr},
        {"sub\\..\\..\\evil", nullptr},
        {"C:/evil", nullptr},
        {"c:evil", nullptr},
        {"\\\\servidor\\pasta\\evil", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> path = update::pathInsideFolder(QString::fromUtf8(c.name));
        // A refused case prints what it got instead; an accepted case compares against a marker
        // that no expected path equals.
        if (c.path == nullptr)
            EXPECT_FALSE(path.has_value()) << c.name << " gave " << path.value_or(QString()).toStdString();
        else
            EXPECT_EQ(path.value_or(QStringLiteral("<recusado>")), QString::fromUtf8(c.path)) << c.name;
    }
}

// The second argument is the entry's UTF-8 flag. Without it the bytes are read as CP850, and plain
// ASCII reads the same either way.
TEST(EntryName, DecodesCp850UnlessTheEntrySaysUtf8) {
    EXPECT_EQ(update::decodeEntryName(QByteArray("\x87\xC6o"), false), QStringLiteral("ção"));
    EXPECT_EQ(update::decodeEntryName(cp850(QStringLiteral("Relatórios/Instalação.txt")), false),
              QStringLiteral("Relatórios/Instalação.txt"));
    EXPECT_EQ(update::decodeEntryName(QByteArray("\x80\xC7\xB5\xD6\xE0\xE9"), false), QStringLiteral("ÇÃÁÍÓÚ"));
    EXPECT_EQ(update::decodeEntryName(QStringLiteral("ção").toUtf8(), true), QStringLiteral("ção"));
    EXPECT_EQ(update::decodeEntryName("bin/zelvar.dat", false), QStringLiteral("bin/zelvar.dat"));
}

class ZipExtractor : public testing::Test {
protected:
    QString folder() const { return dir_.filePath(QStringLiteral("instalacao")); }
    // Puts the archive in the temporary folder, outside the target folder, so it never appears in
    // the folder's snapshot.
    QString write(const QByteArray& package) const {
        const QString path = dir_.filePath(QStringLiteral("AtualizarVersaoZelvar.zip"));
        writeAll(path, package);
        return path;
    }
    void SetUp() override {
        QDir(dir_.path()).mkdir(QStringLiteral("instalacao"));
        writeAll(QDir(folder()).filePath(QStringLiteral("Tamborel.ini")), "[BDados]\r\nSistema=Loja\r\n");
        writeAll(QDir(folder()).filePath(QStringLiteral("Leiame.txt")), "Versão antiga\r\n");
        // A read-only file that the extraction has to replace.
        QFile::setPermissions(QDir(folder()).filePath(QStringLiteral("Leiame.txt")), QFile::ReadOwner | QFile::ReadGroup);
    }

    QTemporaryDir dir_;
};

TEST_F(ZipExtractor, UnpacksEveryEntryWithFoldersAttributesAndAccentedNames) {
    const update::IoResult result = extractArchive(write(goodPackage()), folder());
    ASSERT_TRUE(result.ok()) << result.message().toStdString();
    const QDir installation(folder());
    for (const auto& [path, content] : goodPackageFiles())
        EXPECT_EQ(readAll(installation.filePath(path)), content) << path.toStdString();
    EXPECT_EQ(modeOf(installation.filePath(QStringLiteral("AtualizarVersaoZelvar.exe"))), 0755u);
    // The packaged Leiame.txt replaces the read-only one and is itself left read-only.
    EXPECT_EQ(modeOf(installation.filePath(QStringLiteral("Leiame.txt"))), 0444u) << "stays read-only";
    EXPECT_EQ(modeOf(installation.filePath(QStringLiteral("bin/zelvar.dat"))), 0644u);
    EXPECT_EQ(QFileInfo(installation.filePath(QStringLiteral("bin/zelvar.dat"))).lastModified(),
              QDateTime(QDate(2018, 1, 11), QTime(10, 30, 0)));
    // Files absent from the package, such as Tamborel.ini, survive the extraction.
    EXPECT_EQ(readAll(installation.filePath(QStringLiteral("Tamborel.ini"))), "[BDados]\r\nSistema=Loja\r\n");
    const auto files = snapshot(folder());
    EXPECT_EQ(files.size(), 9u) << "five files, three folders and Tamborel.ini; no staging folder left";
}

// Entries with a zero third field, Windows-style attribute values and backslash folder names must
// still give an executable program, a read-only file and a real subfolder.
TEST_F(ZipExtractor, PackagesMadeOnWindowsKeepReadOnlyAndStartTheirProgram) {
    PackageEntry program{"AtualizarVersaoZelvar.exe", updateProgramScript(), 0, 0x20};
    PackageEntry readOnly{"Somente.txt", "leitura\n", 0, 0x01};
    PackageEntry folderEntry{"Pasta\\", {}, 0, 0x10};
    folderEntry.folder = true;
    PackageEntry inFolder{"Pasta\\Arquivo.txt", "arquivo\n", 0, 0x20};
    const update::IoResult result = extractArchive(write(buildPackage({program, readOnly, folderEntry, inFolder})), folder());
    ASSERT_TRUE(result.ok()) << result.message().toStdString();
    const QDir installation(folder());
    EXPECT_EQ(modeOf(installation.filePath(QStringLiteral("AtualizarVersaoZelvar.exe"))), 0755u);
    EXPECT_EQ(modeOf(installation.filePath(QStringLiteral("Somente.txt"))), 0444u);
    EXPECT_EQ(readAll(installation.filePath(QStringLiteral("Pasta/Arquivo.txt"))), "arquivo\n");
}

// Calls the command-line zip tool with -fz, forcing ZIP64 records even for a tiny file, which the
// extractor must refuse.
QByteArray zip64Package() {
    QTemporaryDir dir;
    writeAll(QDir(dir.path()).filePath(QStringLiteral("a.txt")), "a\n");
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-fz"), QStringLiteral("p.zip"), QStringLiteral("a.txt")});
    zip.waitForFinished();
    return readAll(QDir(dir.path()).filePath(QStringLiteral("p.zip")));
}

TEST_F(ZipExtractor, RefusedOrDamagedPackagesLeaveTheFolderAsItWas) {
    // Named with the process id so that concurrent test runs do not share this file, which must
    // never appear.
    const QString outside = QStringLiteral("/tmp/zelvar-fora-%1.txt").arg(::getpid());
    // Mode 0120777 marks a symbolic link whose stored target is /etc/passwd.
    PackageEntry link{"atalho", "/etc/passwd", 0120777};
    const QByteArray good = goodPackage();
    const struct {
        const char* name;
        QByteArray package;
        const char* says;
    } cases[] = {
        {"climbs out", packageWithEntryNamed("../fora.txt"), "\"../fora.txt\" seria gravada fora da pasta"},
        {"climbs out later", packageWithEntryNamed("sub/../../fora.txt"), "seria gravada fora da pasta"},
        {"backslashes", packageWithEntryNamed("..\\fora.txt"), "seria gravada fora da pasta"},
        {"absolute", packageWithEntryNamed(QFile::encodeName(outside)), "seria gravada fora da pasta"},
        {"drive", packageWithEntryNamed("C:/fora.txt"), "seria gravada fora da pasta"},
        {"link", buildPackage({PackageEntry{"primeiro.txt", "x"}, link}), "\"atalho\" é um link simbólico"},
        {"corrupted", corruptedPackage(), "\"dados/estragado.txt\" do pacote \"AtualizarVersaoZelvar.zip\" está corrompida"},
        {"zip64", zip64Package(), "ZIP64"},
        {"truncated", good.left(good.size() / 2), "Não foi possível abrir o pacote"},
        {"not a package", "<html>não encontrado</html>", "Não foi possível abrir o pacote"},
        {"empty file", QByteArray(), "Não foi possível abrir o pacote"},
    };
    // Each case writes over the same archive path and must leave the folder exactly as in the
    // snapshot taken just before.
    for (const auto& c : cases) {
        const auto before = snapshot(folder());
        const update::IoResult result = extractArchive(write(c.package), folder());
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_TRUE(result.message().contains(QString::fromUtf8(c.says))) << c.name << ": " << result.message().toStdString();
        EXPECT_EQ(snapshot(folder()), before) << c.name;
        EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("fora.txt")))) << c.name;
        EXPECT_FALSE(QFile::exists(outside)) << c.name;
    }
}

// Root replaces a read-only file even by writing into it, so the extraction
// runs here as an unprivileged user, for whom only replacing the file works.
TEST_F(ZipExtractor, ReplacesReadOnlyFilesAsAnUnprivilegedUser) {
    // Used only when the test runs as root, as the owner to chown to and the uid and gid passed to
    // setpriv.
    constexpr uid_t kNobody = 65534;
    // Lets the unprivileged user traverse the temporary folder; the archive is then made
    // world-readable for the same reason.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                           QFile::ExeOther);
    const QString archive = write(goodPackage());
    QFile::setPermissions(archive, QFile::ReadOwner | QFile::ReadOther);
    const QString leiame = QDir(folder()).filePath(QStringLiteral("Leiame.txt"));
    // ZELVAR_EXTRACT_HELPER is a compile-time path to a program that receives the archive and the
    // folder as arguments.
    QStringList command{QStringLiteral(ZELVAR_EXTRACT_HELPER), archive, folder()};
    // As root, the folder and its files are handed to the unprivileged user, and the helper is
    // wrapped in setpriv, which switches uid and gid and drops the supplementary groups before
    // running it.
    if (::geteuid() == 0) {
        for (const QString& path : {folder(), leiame, QDir(folder()).filePath(QStringLiteral("Tamborel.ini"))})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        command = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups")} +
                  command;
        command.prepend(QStringLiteral("setpriv"));
    }
    QProcess helper;
    // takeFirst separates the program to start, either the helper or setpriv, from its arguments.
    helper.start(command.takeFirst(), command);
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    // The new content shows the read-only file was replaced, and its mode is still expected to be
    // 0444.
    EXPECT_EQ(readAll(leiame), "Versão nova\r\n");
    EXPECT_EQ(modeOf(leiame), 0444u);
}

}  // namespace
}  // namespace zelvar::test

// Signed packages: a package signed by scripts/sign-package.sh verifies and
// installs; an altered, unsigned or wrongly signed one is refused before
// anything is unpacked. And the update server's certificate checked against
// a configured CA.
#include "update/package_signature.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "update/folder_snapshot.h"
#include "update/ftp_client.h"
#include "update/ftp_test_server.h"
#include "update/test_packages.h"
#include "update/update_options.h"
#include "update/version_update.h"

namespace zelvar::test {
namespace {

using update::UpdateEnd;
using update::UpdateOptions;
using update::UpdateReport;
using update::VersionUpdate;

// The name under which the server holds a package's signature, the remote package name followed by
// the signature suffix, so the tests put, remove and count one and the same file.
QString remoteSignature() {
    return VersionUpdate::kRemotePackage + VersionUpdate::kSignatureSuffix;
}

// Runs scripts/sign-package.sh; returns what it printed after "ChavePublica=".
QString signPackage(const QStringList& arguments) {
    // The script must finish within 60 seconds and exit with 0, or the test throws with what the
    // script wrote to standard error, so a broken script fails loudly instead of yielding an empty
    // key.
    QProcess script;
    script.start(QStringLiteral(ZELVAR_SIGN_SCRIPT), arguments);
    if (!script.waitForFinished(60000) || script.exitCode() != 0)
        throw std::runtime_error("sign-package.sh failed: " + script.readAllStandardError().toStdString());
    const QString out = QString::fromUtf8(script.readAllStandardOutput());
    // MultilineOption lets ^ and $ match at each line of the output, so the key line is found
    // among the other lines the script prints; with no such line the result is an empty string.
    const QRegularExpressionMatch key =
        QRegularExpression(QStringLiteral("^ChavePublica=(\\S+)$"), QRegularExpression::MultilineOption)
            .match(out);
    return key.hasMatch() ? key.captured(1) : QString();
}

// Each test gets a fresh key pair and the good package signed with it, kept in keys_, so the
// program folder folder_ holds only a stale update program and the old Leiame.txt until an update
// runs.
class SignedPackage : public testing::Test {
protected:
    void SetUp() override {
        if (!FtpTestServer::installed())
            GTEST_SKIP() << "vsftpd is not installed";
        server_ = std::make_unique<FtpTestServer>();
        chavePublica_ = signPackage({QStringLiteral("genkey"), keys_.filePath(QStringLiteral("chave.pem"))});
        package_ = goodPackage();
        writeAll(keys_.filePath(VersionUpdate::kPackageFile), package_);
        // Signing prints the public key of the key it used, so equality confirms that signature_
        // was made with the key behind chavePublica_.
        EXPECT_EQ(signPackage({QStringLiteral("sign"), keys_.filePath(QStringLiteral("chave.pem")),
                               keys_.filePath(VersionUpdate::kPackageFile)}),
                  chavePublica_);
        signature_ = readAll(keys_.filePath(VersionUpdate::kPackageFile + VersionUpdate::kSignatureSuffix));
        // A run that connects removes this stale program before downloading, which the refusal
        // test allows for in its expected folder.
        writeAll(path(VersionUpdate::kUpdateProgram), "#!/bin/sh\ntouch antigo\n");
        writeAll(path(QStringLiteral("Leiame.txt")), "Versão antiga\r\n");
    }
    QString path(const QString& name) const { return QDir(folder_.path()).filePath(name); }
    // Only the public key is set in the options and the rest keep their defaults; an empty key
    // lets packages through unsigned, as the last SignedPackage test shows.
    UpdateReport run(const QString& chavePublica) const {
        UpdateOptions options;
        options.chavePublica = chavePublica;
        return VersionUpdate(folder_.path(), QStringLiteral("Loja"), server_->servidor(), options).run({});
    }

    QTemporaryDir keys_;
    QTemporaryDir folder_;
    std::unique_ptr<FtpTestServer> server_;
    QString chavePublica_;
    QByteArray package_;
    QByteArray signature_;
};

TEST_F(SignedPackage, APackageSignedByTheScriptInstalls) {
    // 32 bytes of public key and 64 of signature, the sizes of Ed25519, the scheme the refusal
    // messages name.
    ASSERT_EQ(QByteArray::fromBase64(chavePublica_.toLatin1()).size(), 32);
    ASSERT_EQ(signature_.size(), 64);
    server_->put(VersionUpdate::kRemotePackage, package_);
    server_->put(remoteSignature(), signature_);
    const UpdateReport report = run(chavePublica_);
    ASSERT_EQ(report.end, UpdateEnd::Unpacked) << report.detail.toStdString();
    for (const auto& [file, content] : goodPackageFiles())
        EXPECT_EQ(readAll(path(file)), content) << file.toStdString();
    // The downloaded signature is not left in the program folder, and it is requested exactly
    // once.
    EXPECT_FALSE(QFile::exists(path(VersionUpdate::kPackageFile + VersionUpdate::kSignatureSuffix)));
    EXPECT_EQ(server_->commandCount(QStringLiteral("RETR ") + remoteSignature()), 1);
}

TEST_F(SignedPackage, AnAlteredUnsignedOrWronglySignedPackageIsRefusedBeforeUnpacking) {
    QByteArray altered = package_;
    // XOR with 0x01 flips the lowest bit of the middle byte: the package differs by one bit,
    // enough for the signature check to fail.
    altered[altered.size() / 2] = static_cast<char>(altered[altered.size() / 2] ^ 0x01);
    QTemporaryDir other;
    // A second key pair in its own folder, whose public key cannot match a signature made with
    // chave.pem.
    const QString otherKey =
        signPackage({QStringLiteral("genkey"), other.filePath(QStringLiteral("outra.pem"))});
    const struct {
        const char* name;
        QByteArray package;
        QByteArray signature;  // empty: none served
        QString key;
        const char* says;
        bool connects;  // a malformed key is refused before anything
    } cases[] = {
        {"altered package", altered, signature_, chavePublica_,
         "a assinatura não confere com a chave pública configurada", true},
        {"another key", package_, signature_, otherKey, "a assinatura não confere", true},
        {"no signature",
         package_,
         {},
         chavePublica_,
         "não foi possível baixar a sua assinatura \"AtualizarVersaoZelvar.zip.sig\"",
         true},
        {"a signature that is not one", package_, "assinatura", chavePublica_, "não tem 64 bytes", true},
        {"a key that is not one", package_, signature_, QStringLiteral("bm9wZQ=="),
         "não é uma chave Ed25519 em base64", false},
    };
    // Each case starts from the same server state: its package replaces the last one, and a
    // signature left by an earlier case is removed before this case's own, if it has one, is
    // served.
    for (const auto& c : cases) {
        server_->put(VersionUpdate::kRemotePackage, c.package);
        server_->remove(remoteSignature());
        if (!c.signature.isEmpty())
            server_->put(remoteSignature(), c.signature);
        // Rewritten every time because a previous case that connected removed it.
        writeAll(path(VersionUpdate::kUpdateProgram), "#!/bin/sh\ntouch antigo\n");
        // The folder as it must look afterwards: the snapshot taken now, minus the stale program
        // when the run gets as far as connecting.
        auto expected = snapshot(folder_.path());
        if (c.connects)
            expected.erase(VersionUpdate::kUpdateProgram);  // the stale one goes before the download
        const UpdateReport report = run(c.key);
        EXPECT_EQ(report.end, UpdateEnd::Failed) << c.name;
        EXPECT_TRUE(report.message.contains(QString::fromUtf8(c.says)))
            << c.name << ": " << report.message.toStdString();
        EXPECT_EQ(folderDifferences(expected, snapshot(folder_.path())), "")
            << c.name << ": nothing unpacked, nothing left";
        // Whichever stage refused the package, no update program can be started from the folder.
        EXPECT_FALSE(VersionUpdate::startUpdateProgram(folder_.path()).ok()) << c.name;
    }
}

TEST_F(SignedPackage, WithoutAKeyConfiguredPackagesNeedNoSignature) {
    // No signature is served at all.
    server_->put(VersionUpdate::kRemotePackage, package_);
    const UpdateReport report = run(QString());
    EXPECT_EQ(report.end, UpdateEnd::Unpacked) << report.detail.toStdString();
    // Without a key the signature is not even requested.
    EXPECT_EQ(server_->commandCount(QStringLiteral("RETR ") + remoteSignature()), 0);
}

// Values come from the [atualizacao] section; the spaces around ChavePublica are trimmed, and
// CertificadoCA, a relative path, is joined to the folder given as the second argument.
TEST(UpdateOptions, AreReadFromTheUpdateSectionOfTamborelIni) {
    QTemporaryDir dir;
    const QString ini = QDir(dir.path()).filePath(QStringLiteral("Tamborel.ini"));
    writeAll(ini,
             "[BDados]\r\nSistema=Loja\r\n[atualizacao]\r\nServidor=ftp.exemplo.com.br\r\n"
             "ChavePublica= r/tKk06MfuGJsWUO2jkIWyZaBhMKiljSrEfNd4FwePs= "
             "\r\nCertificadoCA=certificados\\ca.pem\r\n");
    const UpdateOptions options = UpdateOptions::read(ini, dir.path());
    EXPECT_EQ(options.chavePublica, QStringLiteral("r/tKk06MfuGJsWUO2jkIWyZaBhMKiljSrEfNd4FwePs="));
    EXPECT_EQ(options.certificadoCa, QDir(dir.path()).filePath(QStringLiteral("certificados\\ca.pem")));
    EXPECT_TRUE(update::parsePublicKey(options.chavePublica).has_value());
    // A missing ini file is not an error: both options simply stay empty.
    const UpdateOptions none =
        UpdateOptions::read(QDir(dir.path()).filePath(QStringLiteral("nenhum.ini")), dir.path());
    EXPECT_TRUE(none.chavePublica.isEmpty());
    EXPECT_TRUE(none.certificadoCa.isEmpty());
}

// Tests the FTP client's TLS handling directly; connect() logs in on the loopback address at the
// server's port with the update's user and password, checking the server certificate against ca.
class CertificateOfTheServer : public testing::Test {
protected:
    void SetUp() override {
        if (!FtpTestServer::installed())
            GTEST_SKIP() << "vsftpd is not installed";
    }
    static update::IoResult connect(update::FtpClient& ftp, const FtpTestServer& server, const QString& ca) {
        return ftp.connect({QStringLiteral("127.0.0.1"), server.port()}, VersionUpdate::kUser,
                           VersionUpdate::kPassword, ca);
    }

    QTemporaryDir dir_;
};

TEST_F(CertificateOfTheServer, IsVerifiedAgainstAConfiguredCa) {
    FtpTestServer::Options tls;
    tls.tls = true;
    const FtpTestServer server(tls);
    // Binary data with both kinds of line end and a NUL, so a transfer in text mode would alter
    // it.
    const QByteArray package = binaryData(5000);
    server.put(VersionUpdate::kRemotePackage, package);
    update::FtpClient ftp;
    const update::IoResult connected = connect(ftp, server, server.caFile());
    ASSERT_TRUE(connected.ok()) << connected.message().toStdString();
    const QString local = dir_.filePath(VersionUpdate::kPackageFile);
    const update::IoResult downloaded = ftp.download(VersionUpdate::kRemotePackage, local, {});
    ASSERT_TRUE(downloaded.ok()) << downloaded.message().toStdString();
    EXPECT_EQ(readAll(local), package);
    // PROT P asks for a protected data channel, so the download itself went over TLS, not only the
    // login.
    EXPECT_EQ(server.commandCount(QStringLiteral("PROT P")), 1);
}

TEST_F(CertificateOfTheServer, AnotherCaOrNoTlsFailsTheConnection) {
    FtpTestServer::Options tls;
    tls.tls = true;
    const FtpTestServer withTls(tls);
    const FtpTestServer plain;
    // A CA made separately in dir_, which did not sign the test server's certificate.
    const QString otherCa = makeTestCa(dir_.path());
    const struct {
        const char* name;
        const FtpTestServer* server;
        QString ca;
        const char* says;
    } cases[] = {
        {"a CA that did not sign it", &withTls, otherCa, "não confere com o CA configurado"},
        {"a server without TLS", &plain, withTls.caFile(), "não oferece TLS"},
    };
    for (const auto& c : cases) {
        update::FtpClient ftp;
        // A direct connection reports the specific reason it failed.
        const update::IoResult connected = connect(ftp, *c.server, c.ca);
        EXPECT_FALSE(connected.ok()) << c.name;
        EXPECT_TRUE(connected.message().contains(QString::fromUtf8(c.says)))
            << c.name << ": " << connected.message().toStdString();
        // The same failure through a whole update run: it ends as NoConnection with the general
        // connection message, and the package is never requested.
        c.server->put(VersionUpdate::kRemotePackage, goodPackage());
        UpdateOptions options;
        options.certificadoCa = c.ca;
        const UpdateReport report =
            VersionUpdate(dir_.path(), QStringLiteral("Loja"), c.server->servidor(), options).run({});
        EXPECT_EQ(report.end, UpdateEnd::NoConnection) << c.name;
        EXPECT_EQ(report.message, VersionUpdate::kConnectionMessage) << c.name;
        EXPECT_EQ(c.server->commandCount(QStringLiteral("RETR")), 0) << c.name;
    }
}

}  // namespace
}  // namespace zelvar::test

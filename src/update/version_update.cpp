/*
 * Carries out one update run. run checks the configured key and server, connects in at most two
 * attempts, checks Sistema and deletes stale update programs. downloadAndUnpack then fetches the
 * package, verifies its signature when a key is set and unpacks it into the program's folder. Each
 * outcome becomes an UpdateReport whose end tells the window which case occurred, with the
 * IoResult message as the detail. RemovedAtEnd guards the package and its signature file, so each
 * is deleted on every return. startUpdateProgram is static and does not depend on a run.
 */
#include "update/version_update.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <optional>

#include "update/install_plan.h"
#include "update/package_signature.h"
#include "update/zip_extractor.h"

namespace zelvar::update {

const QString VersionUpdate::kConnectionMessage =
    QStringLiteral("Falha na conexão, verifique a conexão com a Internet e tente novamente.");
const QString VersionUpdate::kInvalidSystemMessage =
    QStringLiteral("Nome do sistema inválido, configure o Tamborel.ini.");
const QString VersionUpdate::kNotConfiguredMessage = QStringLiteral(
    "Servidor de atualização não configurado: informe-o na chave Servidor da seção [Atualizacao] do "
    "Tamborel.ini, na pasta do programa (por exemplo Servidor=atualizacao.exemplo.com.br ou host:porta).");
const QString VersionUpdate::kDownloadMessage =
    QStringLiteral("Problemas ao descarregar arquivo \"AtualizarVersaoZelvar.zip\"");
const QString VersionUpdate::kPackageFile = QStringLiteral("AtualizarVersaoZelvar.zip");
const QString VersionUpdate::kUpdateProgram = QStringLiteral("AtualizarVersaoZelvar.exe");
const QString VersionUpdate::kRemotePackage =
    QStringLiteral("/tamborel2/Web/Download/AtualizarVersaoZelvar.zip");
const QString VersionUpdate::kSignatureSuffix = QStringLiteral(".sig");
const QString VersionUpdate::kUser = QStringLiteral("tamborel2");
const QString VersionUpdate::kPassword = QStringLiteral("brandu47");

namespace {

// Sistema must equal this exact string, accent and letter case included, to be rejected.
const QString kInvalid = QStringLiteral("Inválido");
// A signature is 64 bytes; anything much larger is not one.
constexpr qint64 kLargestSignature = 4096;

// Deletes the file when the run ends, whichever way it ends.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(QString file) : file_(std::move(file)) {}
    // The result of remove is ignored, since on some paths nothing was ever written under file_.
    ~RemovedAtEnd() { QFile::remove(file_); }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    QString file_;
};

UpdateReport report(UpdateEnd end, const QString& message, const QString& detail = {}) {
    return UpdateReport{end, message, detail};
}

UpdateReport failed(const IoResult& result) {
    // For these failures, message and detail both carry the same text.
    return report(UpdateEnd::Failed, result.message(), result.message());
}

}  // namespace

VersionUpdate::VersionUpdate(QString programFolder, QString sistema, QString servidor, UpdateOptions options)
    : folder_(std::move(programFolder)),
      sistema_(std::move(sistema)),
      servidor_(std::move(servidor)),
      options_(std::move(options)) {}

UpdateReport VersionUpdate::run(const FtpClient::BlockReceived& onBlock) const {
    // The key is checked before connecting, so a bad setting fails without network traffic; this
    // is also why checkSignature uses parsePublicKey's result without a check.
    if (!options_.chavePublica.isEmpty() && !parsePublicKey(options_.chavePublica))
        return failed(IoResult::failure(
            QStringLiteral("A chave pública de atualização (chave ChavePublica da seção "
                           "Atualizacao do Tamborel.ini) não é uma chave Ed25519 em base64")));
    // This check is what lets connectTwice dereference its own parse of the same text.
    if (!parseFtpEndpoint(servidor_)) {
        return report(UpdateEnd::NoConnection, kNotConfiguredMessage,
                      QStringLiteral("Servidor=\"%1\"").arg(servidor_));
    }
    FtpClient ftp;
    const IoResult connected = connectTwice(ftp);
    if (!connected.ok())
        return report(UpdateEnd::NoConnection, kConnectionMessage, connected.message());
    // Sistema is checked only after connecting, so an unreachable server reports NoConnection even
    // when Sistema is invalid.
    if (sistema_ == kInvalid)
        return report(UpdateEnd::InvalidSystem, kInvalidSystemMessage);
    const IoResult removed = removeStaleUpdatePrograms();
    if (!removed.ok())
        return failed(removed);
    return downloadAndUnpack(ftp, onBlock);
}

// A stale update program must never start after a failed download, whatever
// the letter case of its name.
IoResult VersionUpdate::removeStaleUpdatePrograms() const {
    const QDir folder(folder_);
    // Several files may differ only in letter case; each pass deletes one, until none is found or
    // a deletion fails.
    for (;;) {
        const QString name = findIgnoringCase(folder, kUpdateProgram);
        if (name.isEmpty())
            return IoResult::success();
        QFile stale(folder.filePath(name));
        if (!stale.remove())
            return IoResult::failure(
                QStringLiteral("Não foi possível apagar %1: %2").arg(stale.fileName(), stale.errorString()));
    }
}

IoResult VersionUpdate::connectTwice(FtpClient& ftp) const {
    const std::optional<FtpEndpoint> endpoint = parseFtpEndpoint(servidor_);  // checked by run()
    // A second attempt is made only after a failure, and its result is returned as it is, so the
    // first failure's message is dropped.
    const IoResult first = ftp.connect(*endpoint, kUser, kPassword, options_.certificadoCa);
    if (first.ok())
        return first;
    return ftp.connect(*endpoint, kUser, kPassword, options_.certificadoCa);
}

UpdateReport VersionUpdate::downloadAndUnpack(FtpClient& ftp, const FtpClient::BlockReceived& onBlock) const {
    const QString package = QDir(folder_).filePath(kPackageFile);
    // The guard is set up before the download, so a partial, refused or unpacked package is
    // deleted alike.
    const RemovedAtEnd packageRemoved(package);
    const IoResult downloaded = ftp.download(kRemotePackage, package, onBlock, options_.limits.download);
    // These two causes keep their own message instead of the generic download message.
    if (downloaded.diskFull() || downloaded.overLimit())
        return failed(downloaded);  // not a transfer problem: the box says what it is
    if (!downloaded.ok())
        return report(UpdateEnd::DownloadFailed, kDownloadMessage, downloaded.message());
    // The signature is checked before unpacking, so a package that does not verify writes nothing
    // into the folder.
    const IoResult signature = checkSignature(ftp, package);
    if (!signature.ok())
        return failed(signature);
    const IoResult unpacked = extractArchive(package, folder_, options_.limits);
    ftp.disconnect();
    if (!unpacked.ok())
        return failed(unpacked);
    return report(UpdateEnd::Unpacked, QString());  // the package goes as the run ends
}

// Without a public key configured, packages are taken unsigned as before.
IoResult VersionUpdate::checkSignature(FtpClient& ftp, const QString& package) const {
    if (options_.chavePublica.isEmpty())
        return IoResult::success();
    // The signature is saved beside the package, as "AtualizarVersaoZelvar.zip.sig", and deleted
    // when this method returns.
    const QString signature = package + kSignatureSuffix;
    const RemovedAtEnd signatureRemoved(signature);
    const IoResult downloaded =
        ftp.download(kRemotePackage + kSignatureSuffix, signature, {}, kLargestSignature);
    if (downloaded.diskFull())
        return downloaded;
    // %1 is used twice: the package name appears on its own and again as the start of the
    // signature's name.
    if (!downloaded.ok())
        return IoResult::failure(QStringLiteral("O pacote \"%1\" foi recusado: não foi possível baixar a sua "
                                                "assinatura \"%1%2\" (%3)")
                                     .arg(kPackageFile, kSignatureSuffix, downloaded.message()));
    return verifyPackageSignature(package, signature, *parsePublicKey(options_.chavePublica));
}

IoResult VersionUpdate::startUpdateProgram(const QString& programFolder) {
    // An empty name means no case variant exists; the program is then reported missing without any
    // start attempt.
    const QString name = findIgnoringCase(QDir(programFolder), kUpdateProgram);
    const QString program = QDir(programFolder).absoluteFilePath(name.isEmpty() ? kUpdateProgram : name);
    if (name.isEmpty() || !QFileInfo(program).isFile())
        return IoResult::failure(
            QStringLiteral("O pacote de atualização não trouxe o programa %1").arg(kUpdateProgram));
    // The program starts with the program's folder, as an absolute path, as its working directory.
    if (!QProcess::startDetached(program, {}, QDir(programFolder).absolutePath()))
        return IoResult::failure(QStringLiteral("Não foi possível iniciar %1").arg(program));
    return IoResult::success();
}

}  // namespace zelvar::update

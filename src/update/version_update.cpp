#include "update/version_update.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <optional>

#include "update/zip_extractor.h"

namespace zelvar::update {

const QString VersionUpdate::kConnectionMessage =
    QStringLiteral("Falha na conexão, verifique a conexão com a Internet e tente novamente.");
const QString VersionUpdate::kInvalidSystemMessage =
    QStringLiteral("Nome do sistema inválido, configure o Tamborel.ini.");
const QString VersionUpdate::kDownloadMessage =
    QStringLiteral("Problemas ao descarregar arquivo \"AtualizarVersaoZelvar.zip\"");
const QString VersionUpdate::kPackageFile = QStringLiteral("AtualizarVersaoZelvar.zip");
const QString VersionUpdate::kUpdateProgram = QStringLiteral("AtualizarVersaoZelvar.exe");
const QString VersionUpdate::kRemotePackage = QStringLiteral("/tamborel2/Web/Download/AtualizarVersaoZelvar.zip");
const QString VersionUpdate::kUser = QStringLiteral("tamborel2");
const QString VersionUpdate::kPassword = QStringLiteral("brandu47");

namespace {

const QString kInvalid = QStringLiteral("Inválido");

// Deletes the file when the run ends, whichever way it ends.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(QString file) : file_(std::move(file)) {}
    ~RemovedAtEnd() { QFile::remove(file_); }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    QString file_;
};

IoResult removeIfPresent(const QString& file) {
    QFile f(file);
    if (!f.exists() || f.remove())
        return IoResult::success();
    return IoResult::failure(QStringLiteral("Não foi possível apagar %1: %2").arg(file, f.errorString()));
}

UpdateReport report(UpdateEnd end, const QString& message, const QString& detail = {}) {
    return UpdateReport{end, message, detail};
}

}  // namespace

VersionUpdate::VersionUpdate(QString programFolder, QString sistema, QString servidor)
    : folder_(std::move(programFolder)), sistema_(std::move(sistema)), servidor_(std::move(servidor)) {}

UpdateReport VersionUpdate::run(const FtpClient::BlockReceived& onBlock) const {
    FtpClient ftp;
    const IoResult connected = connectTwice(ftp);
    if (!connected.ok())
        return report(UpdateEnd::NoConnection, kConnectionMessage, connected.message());
    if (sistema_ == kInvalid)
        return report(UpdateEnd::InvalidSystem, kInvalidSystemMessage);
    // A stale update program must never start after a failed download.
    const IoResult removed = removeIfPresent(QDir(folder_).filePath(kUpdateProgram));
    if (!removed.ok())
        return report(UpdateEnd::Failed, removed.message(), removed.message());
    return downloadAndUnpack(ftp, onBlock);
}

IoResult VersionUpdate::connectTwice(FtpClient& ftp) const {
    const std::optional<FtpEndpoint> endpoint = parseFtpEndpoint(servidor_);
    if (!endpoint)
        return IoResult::failure(
            QStringLiteral("Servidor de atualização não configurado (chave Servidor da seção Atualizacao do "
                           "Tamborel.ini): \"%1\"")
                .arg(servidor_));
    const IoResult first = ftp.connect(*endpoint, kUser, kPassword);
    if (first.ok())
        return first;
    return ftp.connect(*endpoint, kUser, kPassword);
}

UpdateReport VersionUpdate::downloadAndUnpack(FtpClient& ftp, const FtpClient::BlockReceived& onBlock) const {
    const QString package = QDir(folder_).filePath(kPackageFile);
    const RemovedAtEnd packageRemoved(package);
    const IoResult downloaded = ftp.download(kRemotePackage, package, onBlock);
    if (!downloaded.ok())
        return report(UpdateEnd::DownloadFailed, kDownloadMessage, downloaded.message());
    const IoResult unpacked = extractArchive(package, folder_);
    ftp.disconnect();
    if (!unpacked.ok())
        return report(UpdateEnd::Failed, unpacked.message(), unpacked.message());
    return report(UpdateEnd::Unpacked, QString());  // the package goes as the run ends
}

IoResult VersionUpdate::startUpdateProgram(const QString& programFolder) {
    const QString program = QDir(programFolder).absoluteFilePath(kUpdateProgram);
    if (!QFileInfo(program).isFile())
        return IoResult::failure(
            QStringLiteral("O pacote de atualização não trouxe o programa %1").arg(kUpdateProgram));
    if (!QProcess::startDetached(program, {}, QDir(programFolder).absolutePath()))
        return IoResult::failure(QStringLiteral("Não foi possível iniciar %1").arg(program));
    return IoResult::success();
}

}  // namespace zelvar::update

#include "update/ftp_client.h"

#include <curl/curl.h>

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <mutex>
#include <optional>

#include "update/write_failure.h"

namespace zelvar::update {

namespace {

// The waits a user would put up with before giving up on the server.
constexpr long kConnectTimeoutSeconds = 20;
constexpr long kReplyTimeoutSeconds = 30;
constexpr long kStalledTransferSeconds = 60;

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "/a b/c" becomes "%2Fa%20b/c": with the no-CWD method libcurl then sends
// exactly "RETR /a b/c", the path as the server knows it.
QByteArray urlPath(const QString& remotePath) {
    const QStringList segments = remotePath.split(u'/');
    QByteArray path;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            path += i == 1 && remotePath.startsWith(u'/') ? "%2F" : "/";
        path += QUrl::toPercentEncoding(segments[i]);
    }
    return path;
}

// The size in a reply such as "150 Opening BINARY mode data connection for
// /f.zip (1234 bytes).", or -1.
qint64 announcedSize(const QByteArray& reply) {
    if (!reply.startsWith("150"))
        return -1;
    static const QRegularExpression size(QStringLiteral("\\((\\d+) bytes\\)"));
    const QRegularExpressionMatch match = size.match(QString::fromLatin1(reply));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

}  // namespace

// What the callbacks of one download share.
struct FtpClient::Transfer {
    QFile file;
    const BlockReceived* onBlock = nullptr;
    FtpClient* client = nullptr;
    qint64 maxBytes = 0;
    std::optional<IoResult> stopped;  // why the transfer was stopped from here

    bool overCap() const;

    static size_t write(char* data, size_t size, size_t count, void* self);
    static size_t header(char* data, size_t size, size_t count, void* self);
};

bool FtpClient::Transfer::overCap() const {
    return maxBytes > 0 && (client->total_ > maxBytes || client->received_ > maxBytes);
}

// Returning anything but the block's size makes libcurl stop with a write error.
size_t FtpClient::Transfer::write(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const auto bytes = static_cast<qint64>(size * count);
    if (t->client->total_ == 0) {
        curl_off_t length = -1;
        curl_easy_getinfo(t->client->curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        t->client->total_ = length > 0 ? length : 0;
    }
    t->client->received_ += bytes;
    if (t->overCap()) {
        t->stopped = IoResult::failure(
            QStringLiteral("O arquivo %1 passa do limite de %2 bytes de um pacote de atualização")
                .arg(t->file.fileName(), QString::number(t->maxBytes)),
            IoResult::Cause::OverLimit);
        return 0;
    }
    if (!writeFully(t->file, data, bytes)) {
        t->stopped = writeFailure(t->file.fileName(), t->file);
        return 0;
    }
    if (*t->onBlock)
        (*t->onBlock)(t->client->total_, t->client->received_);
    return size * count;
}

size_t FtpClient::Transfer::header(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const qint64 announced = announcedSize(QByteArray(data, static_cast<qsizetype>(size * count)));
    if (announced >= 0)
        t->client->total_ = announced;
    return size * count;
}

FtpClient::FtpClient() {
    initialiseCurlOnce();
}

FtpClient::~FtpClient() {
    disconnect();
}

IoResult FtpClient::connect(const FtpEndpoint& endpoint, const QString& user, const QString& password,
                            const QString& caFile) {
    disconnect();
    curl_ = curl_easy_init();
    if (!curl_)
        return IoResult::failure(QStringLiteral("Não foi possível iniciar o cliente FTP"));
    endpoint_ = endpoint;
    setSessionOptions(user, password);
    setTlsOptions(caFile);
    // Without a body, a request for the root only logs in; the download
    // then goes over the same control connection.
    curl_easy_setopt(curl_, CURLOPT_URL, endpoint.rootUrl().toUtf8().constData());
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    const CURLcode code = curl_easy_perform(curl_);
    if (code == CURLE_OK)
        return IoResult::success();
    const IoResult result = failure(code, QString());
    disconnect();
    return result;
}

void FtpClient::setSessionOptions(const QString& user, const QString& password) {
    user_ = user.toUtf8();
    password_ = password.toUtf8();
    errorBuffer_[0] = '\0';
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl_, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
    curl_easy_setopt(curl_, CURLOPT_USERNAME, user_.constData());
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, password_.constData());
    curl_easy_setopt(curl_, CURLOPT_FTP_USE_EPSV, 0L);  // plain PASV, which every server knows
    curl_easy_setopt(curl_, CURLOPT_TRANSFERTEXT, 0L);  // TYPE I: the package arrives byte for byte
    curl_easy_setopt(curl_, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl_, CURLOPT_FTP_RESPONSE_TIMEOUT, kReplyTimeoutSeconds);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, kStalledTransferSeconds);
}

void FtpClient::setTlsOptions(const QString& caFile) {
    curl_easy_setopt(curl_, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    caFile_ = QFile::encodeName(caFile);
    if (!caFile.isEmpty()) {
        // An attacker in the path could refuse AUTH TLS: with a CA to check
        // against, TLS is required, not merely tried.
        curl_easy_setopt(curl_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile_.constData());
        curl_easy_setopt(curl_, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
        return;
    }
    // Opportunistic TLS: the password is encrypted whenever the server offers
    // it, and a server without TLS is still served in plain. As an attacker
    // in the path can always refuse AUTH TLS, verifying the certificate would
    // add no protection here, only refuse the self-signed certificates that
    // small FTP servers use.
    curl_easy_setopt(curl_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 0L);
}

IoResult FtpClient::download(const QString& remotePath, const QString& localFile,
                             const BlockReceived& onBlock, qint64 maxBytes) {
    total_ = 0;
    received_ = 0;
    if (!curl_)
        return IoResult::failure(
            QStringLiteral("Sem conexão com o servidor FTP para baixar %1").arg(remotePath));
    Transfer transfer;
    transfer.onBlock = &onBlock;
    transfer.client = this;
    transfer.maxBytes = maxBytes;
    transfer.file.setFileName(localFile);
    // Unbuffered: a full disk then fails the write with its reason, which a
    // failing flush of the buffer loses ("Unknown error").
    if (!transfer.file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return IoResult::failure(
            QStringLiteral("Não foi possível criar %1: %2").arg(localFile, transfer.file.errorString()));
    const QByteArray url = endpoint_.rootUrl().toUtf8() + urlPath(remotePath);
    errorBuffer_[0] = '\0';
    curl_easy_setopt(curl_, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Transfer::header);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &transfer);
    const CURLcode code = curl_easy_perform(curl_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, nullptr);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, nullptr);
    return finishDownload(code, transfer, remotePath);
}

IoResult FtpClient::finishDownload(int code, Transfer& transfer, const QString& remotePath) {
    if (code == CURLE_WRITE_ERROR && transfer.stopped)
        return *transfer.stopped;
    if (code != CURLE_OK)
        return failure(code, remotePath);
    if (!transfer.file.flush())
        return writeFailure(transfer.file.fileName(), transfer.file);
    if (total_ > 0 && received_ != total_)
        return IoResult::failure(QStringLiteral("Transferência de %1 interrompida: %2 de %3 bytes recebidos")
                                     .arg(remotePath, QString::number(received_), QString::number(total_)));
    return IoResult::success();
}

IoResult FtpClient::failure(int code, const QString& what) const {
    long reply = 0;
    if (curl_)
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply);
    const QString server = endpoint_.describe();
    const QString detail = errorBuffer_[0] != '\0' ? QString::fromUtf8(errorBuffer_)
                                                   : QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return IoResult::failure(
                QStringLiteral("O servidor FTP %1 não aceitou a conexão: %2").arg(server, detail));
        case CURLE_LOGIN_DENIED:
            return IoResult::failure(
                QStringLiteral("O servidor FTP %1 recusou o usuário \"%2\" ou a senha (resposta %3)")
                    .arg(server, QString::fromUtf8(user_), QString::number(reply)));
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_REMOTE_ACCESS_DENIED:
            return IoResult::failure(
                QStringLiteral("O arquivo %1 não existe no servidor FTP %2 (resposta %3)")
                    .arg(what, server, QString::number(reply)));
        case CURLE_PARTIAL_FILE:
            return IoResult::failure(
                QStringLiteral("Transferência de %1 interrompida: %2 de %3 bytes recebidos")
                    .arg(what, QString::number(received_), QString::number(total_)));
        case CURLE_PEER_FAILED_VERIFICATION:
            return IoResult::failure(
                QStringLiteral("O certificado do servidor FTP %1 não confere com o CA configurado: %2")
                    .arg(server, detail));
        case CURLE_USE_SSL_FAILED:
            return IoResult::failure(
                QStringLiteral("O servidor FTP %1 não oferece TLS, exigido com um CA configurado: %2")
                    .arg(server, detail));
        case CURLE_OPERATION_TIMEDOUT:
            return IoResult::failure(QStringLiteral("O servidor FTP %1 deixou de responder (resposta %2): %3")
                                         .arg(server, QString::number(reply), detail));
        default:
            return IoResult::failure(QStringLiteral("Falha FTP com %1 (código %2, resposta %3): %4")
                                         .arg(server, QString::number(code), QString::number(reply), detail));
    }
}

void FtpClient::disconnect() {
    if (curl_)
        curl_easy_cleanup(curl_);  // sends QUIT on an open connection
    curl_ = nullptr;
}

}  // namespace zelvar::update

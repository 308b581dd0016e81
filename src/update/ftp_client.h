#pragma once

#include <QString>
#include <functional>

#include "update/ftp_endpoint.h"
#include "update/io_result.h"

namespace zelvar::update {

// A small FTP client for fetching one file: passive mode, binary transfers,
// TLS on the control and data connections whenever the server offers it
// (plain otherwise), or always, with the server's certificate verified, when
// a CA file is given. Blocking; use it from one thread at a time.
class FtpClient {
public:
    // Called for each block written to the local file: the size the server
    // announced for the file (0 while unknown) and the bytes received so far.
    using BlockReceived = std::function<void(qint64 total, qint64 received)>;

    FtpClient();
    // Disconnects.
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Opens the control connection and logs in. On failure no connection is
    // left open, and the message says whether the server was unreachable,
    // refused the log-in or stopped answering. With caFile (a PEM file of
    // the certificates to trust) the server must offer TLS and present a
    // certificate for its host signed by one of them, or the connection fails.
    IoResult connect(const FtpEndpoint& endpoint, const QString& user, const QString& password,
                     const QString& caFile = {});

    // Downloads remotePath (an absolute path on the server, sent as given)
    // into localFile, replacing it, byte for byte. Needs a connection. A
    // maxBytes above 0 caps the file: a larger announced size, or more bytes
    // received (whether or not a size was announced), stops the transfer. On
    // failure (missing file, cut transfer, cap, local write error) localFile
    // may hold the first bytes of the file; removing it is the caller's
    // choice. A full local disk is a failure whose diskFull() is set.
    IoResult download(const QString& remotePath, const QString& localFile, const BlockReceived& onBlock,
                      qint64 maxBytes = 0);

    // Sends QUIT and closes the connection; nothing happens when none is open.
    void disconnect();

    bool isConnected() const { return curl_ != nullptr; }
    // The size announced for the last download (0 when the server gave none).
    qint64 bytesTotal() const { return total_; }
    // The bytes of the last download written so far.
    qint64 bytesReceived() const { return received_; }

private:
    struct Transfer;

    void setSessionOptions(const QString& user, const QString& password);
    void setTlsOptions(const QString& caFile);
    IoResult failure(int code, const QString& what) const;
    IoResult finishDownload(int code, Transfer& transfer, const QString& remotePath);

    void* curl_ = nullptr;
    FtpEndpoint endpoint_;
    QByteArray user_;
    QByteArray password_;
    QByteArray caFile_;
    char errorBuffer_[256] = {};
    qint64 total_ = 0;
    qint64 received_ = 0;
};

}  // namespace zelvar::update

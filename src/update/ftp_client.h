#pragma once

#include <QString>
#include <functional>

#include "update/ftp_endpoint.h"
#include "update/io_result.h"

namespace zelvar::update {

// A small FTP client for fetching one file: passive mode, binary transfers,
// TLS on the control and data connections whenever the server offers it
// (plain otherwise). Blocking; use it from one thread at a time.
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
    // refused the log-in or stopped answering.
    IoResult connect(const FtpEndpoint& endpoint, const QString& user, const QString& password);

    // Downloads remotePath (an absolute path on the server, sent as given)
    // into localFile, replacing it, byte for byte. Needs a connection. On
    // failure (missing file, cut transfer, local write error) localFile may
    // hold the first bytes of the file; removing it is the caller's choice.
    IoResult download(const QString& remotePath, const QString& localFile, const BlockReceived& onBlock);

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
    IoResult failure(int code, const QString& what) const;
    IoResult finishDownload(int code, Transfer& transfer, const QString& remotePath);

    void* curl_ = nullptr;
    FtpEndpoint endpoint_;
    QByteArray user_;
    QByteArray password_;
    char errorBuffer_[256] = {};
    qint64 total_ = 0;
    qint64 received_ = 0;
};

}  // namespace zelvar::update

#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace zelvar::test {

// A real FTP server for tests: vsftpd on 127.0.0.1, in a temporary folder,
// with the virtual user "tamborel2", passive mode only. It stops, and its
// PAM service file goes, when the object goes. Needs root (PAM reads only
// /etc/pam.d, and vsftpd chroots its sessions).
class FtpTestServer {
public:
    struct Options {
        QString password = QStringLiteral("brandu47");  // what the server accepts for tamborel2
        bool tls = false;           // offer explicit TLS (a certificate signed by caFile())
        int maxBytesPerSecond = 0;  // 0: no limit
    };

    // Whether vsftpd is installed; tests skip without it.
    static bool installed();

    // Starts the server; throws std::runtime_error when it cannot.
    explicit FtpTestServer(const Options& options);
    FtpTestServer() : FtpTestServer(Options{}) {}
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:port", as Servidor of section Atualizacao.
    QString servidor() const;
    // With tls: the PEM file of the test CA that signed the server's certificate.
    QString caFile() const;
    // Serves content at serverPath (absolute, e.g. "/tamborel2/Web/x.zip").
    void put(const QString& serverPath, const QByteArray& content) const;
    // Stops serving serverPath.
    void remove(const QString& serverPath) const;
    // The protocol log: every command and reply.
    QString log() const;
    // How many times the log shows a command starting with prefix ("USER", "RETR").
    int commandCount(const QString& prefix) const;
    // Kills the sessions, cutting running transfers; the listener stays.
    void cutSessions() const;

private:
    void writeFiles(const Options& options) const;
    void writeServerCertificate() const;
    QStringList configuration(int port, const Options& options) const;
    bool tryStart(int port, const Options& options);

    std::unique_ptr<QTemporaryDir> dir_;
    QString pamService_;
    QProcess process_;
    int port_ = 0;
};

// A TCP port on 127.0.0.1 where nothing listens (for a refused connection).
int closedPort();

// Makes a self-signed CA certificate for testing into folder (ca.pem and
// ca-key.pem) and returns the certificate's path.
QString makeTestCa(const QString& folder);

}  // namespace zelvar::test

/*
 * Tests the update's FTP client against a real vsftpd that FtpTestServer starts for each test, and
 * checks how host-and-port text is read into an endpoint. Each fixture test skips when vsftpd is
 * not installed. Otherwise it builds a server whose Options can set a password, TLS or a transfer
 * rate, puts a package at kRemote, and connects as the fixed test user over loopback. Results are
 * judged by the downloaded bytes, by fragments of the IoResult message, and by counting commands
 * in the server's protocol log with commandCount.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "update/folder_snapshot.h"
#include "update/ftp_client.h"
#include "update/ftp_test_server.h"
#include "update/test_packages.h"

namespace zelvar::test {
namespace {

using update::FtpClient;
using update::FtpEndpoint;

// Absolute server path of the package: put() places it under the server's root folder, and the
// RETR count expects exactly this path.
const QString kRemote = QStringLiteral("/tamborel2/Web/Download/AtualizarVersaoZelvar.zip");

// A case whose host is nullptr must yield no endpoint. An absent port means 21 and surrounding
// spaces are ignored. An IPv6 address needs brackets, so a bare "::1" is refused, and schemes,
// user parts and ports outside 1..65535 are refused too.
TEST(FtpEndpoint, ReadsHostAndPort) {
    const struct {
        const char* text;
        const char* host;  // nullptr: not usable
        int port;
    } cases[] = {
        {"ftp.exemplo.com.br", "ftp.exemplo.com.br", 21},
        {"  ftp.exemplo.com.br:2121 ", "ftp.exemplo.com.br", 2121},
        {"127.0.0.1:21", "127.0.0.1", 21},
        {"[::1]", "::1", 21},
        {"[::1]:2121", "::1", 2121},
        {"", nullptr, 0},
        {"   ", nullptr, 0},
        {"host:", nullptr, 0},
        {"host:0", nullptr, 0},
        {"host:65536", nullptr, 0},
        {"host:21x", nullptr, 0},
        {":21", nullptr, 0},
        {"::1", nullptr, 0},
        {"ftp://host", nullptr, 0},
        {"user@host", nullptr, 0},
        {"[::1", nullptr, 0},
    };
    for (const auto& c : cases) {
        const std::optional<FtpEndpoint> endpoint = update::parseFtpEndpoint(QString::fromUtf8(c.text));
        // A present-versus-absent mismatch ends the test here; the continue below then keeps
        // absent endpoints from being read.
        ASSERT_EQ(endpoint.has_value(), c.host != nullptr) << "\"" << c.text << "\"";
        if (!endpoint)
            continue;
        EXPECT_EQ(endpoint->host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(endpoint->port, c.port) << c.text;
    }
    // rootUrl puts an IPv6 host back in brackets, so "::1" with port 2121 gives a usable ftp URL.
    EXPECT_EQ((FtpEndpoint{QStringLiteral("::1"), 2121}).rootUrl(), QStringLiteral("ftp://[::1]:2121/"));
}

class FtpClientTest : public testing::Test {
protected:
    void SetUp() override {
        if (!FtpTestServer::installed())
            GTEST_SKIP() << "vsftpd is not installed";
    }
    // The literal IPv4 loopback address, the only address the server's configuration listens on.
    static FtpEndpoint endpointOf(const FtpTestServer& server) { return {QStringLiteral("127.0.0.1"), server.port()}; }
    QString local() const { return dir_.filePath(QStringLiteral("AtualizarVersaoZelvar.zip")); }

    QTemporaryDir dir_;
};

// 300000 bytes are more than one block, so progress must be reported more than once. Every report
// carries the same total, received strictly rises, and the last report equals the full size.
TEST_F(FtpClientTest, DownloadsInPassiveBinaryModeByteForByteWithTheAnnouncedSize) {
    const FtpTestServer server;
    const QByteArray package = binaryData(300000);
    server.put(kRemote, package);
    FtpClient ftp;
    ASSERT_TRUE(ftp.connect(endpointOf(server), QStringLiteral("tamborel2"), QStringLiteral("brandu47")).ok());
    std::vector<std::pair<qint64, qint64>> blocks;
    const update::IoResult result =
        ftp.download(kRemote, local(), [&](qint64 total, qint64 received) { blocks.emplace_back(total, received); });
    ASSERT_TRUE(result.ok()) << result.message().toStdString();
    EXPECT_EQ(readAll(local()), package);
    EXPECT_EQ(ftp.bytesTotal(), package.size());
    EXPECT_EQ(ftp.bytesReceived(), package.size());
    ASSERT_GT(blocks.size(), 1u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].first, package.size()) << "block " << i;
        if (i > 0) {
            EXPECT_GT(blocks[i].second, blocks[i - 1].second) << "block " << i;
        }
    }
    EXPECT_EQ(blocks.back().second, package.size());
    ftp.disconnect();
    // The log counts show a single log-in and a single passive binary RETR across the whole
    // connect, download and disconnect sequence.
    EXPECT_EQ(server.commandCount(QStringLiteral("USER tamborel2")), 1) << "one log-in for both operations";
    EXPECT_EQ(server.commandCount(QStringLiteral("PASV")), 1);
    EXPECT_EQ(server.commandCount(QStringLiteral("TYPE I")), 1);
    EXPECT_EQ(server.commandCount(QStringLiteral("RETR ") + kRemote), 1);
    EXPECT_EQ(server.commandCount(QStringLiteral("QUIT")), 1);
}

// With tls the server offers explicit TLS. The client must take it for the control connection and
// also protect the data channel, while the download passes no progress callback.
TEST_F(FtpClientTest, UsesTlsWhenTheServerOffersIt) {
    FtpTestServer::Options options;
    options.tls = true;
    const FtpTestServer server(options);
    const QByteArray package = binaryData(5000);
    server.put(kRemote, package);
    FtpClient ftp;
    const update::IoResult connected = ftp.connect(endpointOf(server), QStringLiteral("tamborel2"), QStringLiteral("brandu47"));
    ASSERT_TRUE(connected.ok()) << connected.message().toStdString();
    const update::IoResult result = ftp.download(kRemote, local(), {});
    ASSERT_TRUE(result.ok()) << result.message().toStdString();
    EXPECT_EQ(readAll(local()), package);
    EXPECT_EQ(server.commandCount(QStringLiteral("AUTH TLS")), 1);
    EXPECT_EQ(server.commandCount(QStringLiteral("PROT P")), 1) << "the data connection is encrypted too";
}

// Two kinds of failure, each matched by a fragment of its message. closedPort() gives a refused
// connection, and a server expecting another password answers 530 to the log-in. After either, the
// client must not report itself connected.
TEST_F(FtpClientTest, ConnectionFailuresSayWhatWentWrong) {
    FtpTestServer::Options otherPassword;
    otherPassword.password = QStringLiteral("outra");
    const FtpTestServer server(otherPassword);
    const struct {
        const char* name;
        int port;
        const char* says;
    } cases[] = {
        {"refused", closedPort(), "não aceitou a conexão"},
        {"bad log-in", server.port(), "recusou o usuário \"tamborel2\" ou a senha (resposta 530)"},
    };
    for (const auto& c : cases) {
        FtpClient ftp;
        const update::IoResult result =
            ftp.connect({QStringLiteral("127.0.0.1"), c.port}, QStringLiteral("tamborel2"), QStringLiteral("brandu47"));
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_TRUE(result.message().contains(QString::fromUtf8(c.says))) << c.name << ": " << result.message().toStdString();
        EXPECT_FALSE(ftp.isConnected()) << c.name;
    }
}

// Nothing was put on this server, so RETR finds no file and the message must name the remote path.
TEST_F(FtpClientTest, AMissingFileIsAnError) {
    const FtpTestServer server;
    FtpClient ftp;
    ASSERT_TRUE(ftp.connect(endpointOf(server), QStringLiteral("tamborel2"), QStringLiteral("brandu47")).ok());
    const update::IoResult result = ftp.download(kRemote, local(), {});
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.message().contains(QStringLiteral("O arquivo %1 não existe no servidor FTP").arg(kRemote)))
        << result.message().toStdString();
}

// At 200000 bytes per second a 4000000-byte file needs about 20 seconds, so the transfer is still
// running when the first progress callback kills the sessions. The cut flag keeps that to one
// call.
TEST_F(FtpClientTest, ACutTransferIsAnError) {
    FtpTestServer::Options slow;
    slow.maxBytesPerSecond = 200000;
    const FtpTestServer server(slow);
    server.put(kRemote, binaryData(4000000));
    FtpClient ftp;
    ASSERT_TRUE(ftp.connect(endpointOf(server), QStringLiteral("tamborel2"), QStringLiteral("brandu47")).ok());
    bool cut = false;
    const update::IoResult result = ftp.download(kRemote, local(), [&](qint64, qint64) {
        if (!cut)
            server.cutSessions();
        cut = true;
    });
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.message().contains(QStringLiteral("interrompida"))) << result.message().toStdString();
    // Fewer bytes than the file has shows that the transfer really stopped part-way rather than
    // finishing.
    EXPECT_LT(ftp.bytesReceived(), 4000000);
}

}  // namespace
}  // namespace zelvar::test

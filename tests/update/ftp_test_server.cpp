/*
 * Runs vsftpd on loopback for tests. The constructor fills a temporary folder with a served root
 * folder, an empty chroot folder, a password file holding an openssl hash and, with tls, a
 * certificate. It also writes a PAM service file in /etc/pam.d named after the process id and a
 * serial number, then tries random ports until the server accepts a connection. put and remove map
 * absolute server paths into the root folder. log and commandCount read the protocol log that the
 * configuration turns on. cutSessions kills the processes below vsftpd while the listener stays,
 * and the destructor kills everything and removes the PAM file.
 */
#include "update/ftp_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace zelvar::test {

namespace {

// Searches the two sbin folders; an empty result is what installed() reports as not installed.
QString vsftpdPath() {
    return QStandardPaths::findExecutable(QStringLiteral("vsftpd"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// Throws on a failed open or a short write, so the server never starts on a half-written
// configuration or password file; permissions are applied after closing.
void writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    file.close();
    file.setPermissions(permissions);
}

// The owner may read and write, group and others may read, so the session processes running as ftp
// can read the served files, the configuration and the password file.
constexpr QFile::Permissions kReadable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
// Folders also get execute for everyone, so the ftp user can traverse into them.
constexpr QFile::Permissions kFolder = kReadable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

// Waits up to 60 seconds; a timeout or a nonzero exit throws with the program's standard error.
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error("failed: " + program.toStdString() + " " +
                                 p.readAllStandardError().toStdString());
    // Trimmed, so the newline openssl prints after a hash does not end up inside the password
    // line.
    return p.readAllStandardOutput().trimmed();
}

// True when something accepts a TCP connection on loopback at port. It is used both to find a port
// where nothing listens and to see when vsftpd is ready.
bool connectable(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// Every process below pid, children first, from /proc.
std::vector<pid_t> descendants(pid_t pid) {
    std::vector<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    // Each numeric /proc entry is a process. Its stat line gives the parent pid, and each match is
    // followed by its own descendants, found by recursion.
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t child = entry.toInt(&numeric);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name in parentheses may hold spaces, so fields start after the last ')' and
        // its space. For "123 (vsftpd) S 100 ...", the fields are "S", "100" and so on, and
        // fields[1] is the parent pid 100.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == pid) {
            found.push_back(child);
            const std::vector<pid_t> below = descendants(child);
            found.insert(found.end(), below.begin(), below.end());
        }
    }
    return found;
}

}  // namespace

bool FtpTestServer::installed() {
    return !vsftpdPath().isEmpty();
}

// Draws ports from 20000 to 59999 until one refuses a connection. Nothing reserves the port
// afterwards.
int closedPort() {
    for (;;) {
        const int port = 20000 + static_cast<int>(QRandomGenerator::global()->bounded(40000));
        if (!connectable(port))
            return port;
    }
}

// The pid keeps names apart between processes sharing /etc/pam.d, and the atomic serial keeps them
// apart between servers in one process.
FtpTestServer::FtpTestServer(const Options& options) : dir_(std::make_unique<QTemporaryDir>()) {
    static std::atomic<int> serial{0};
    pamService_ = QStringLiteral("zelvar-test-ftp-%1-%2").arg(::getpid()).arg(++serial);
    writeFiles(options);
    // bounded(39000) gives bases up to 58999, so the highest passive port, base + 20, is 59019.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // The port, and the twenty after it for passive transfers.
        if (tryStart(20000 + static_cast<int>(QRandomGenerator::global()->bounded(39000)), options))
            return;
    }
    // Reached only when all ten attempts failed. A constructor that throws never runs the
    // destructor, so the PAM file written by writeFiles is removed here.
    QFile::remove(QStringLiteral("/etc/pam.d/") + pamService_);
    throw std::runtime_error("vsftpd did not start: " + log().toStdString());
}

FtpTestServer::~FtpTestServer() {
    // Must come before kill: once process_ is NotRunning, cutSessions returns without killing
    // anything.
    cutSessions();
    process_.kill();
    process_.waitForFinished(5000);
    QFile::remove(QStringLiteral("/etc/pam.d/") + pamService_);
}

void FtpTestServer::writeFiles(const Options& options) const {
    const QDir dir(dir_->path());
    // The temporary folder itself must be traversable for ftp. "root" is the chroot served to
    // sessions and "empty" is the secure_chroot_dir.
    QFile::setPermissions(dir.path(), kFolder);  // the sessions run as the user ftp
    for (const char* folder : {"root", "empty"}) {
        dir.mkdir(QString::fromLatin1(folder));
        QFile::setPermissions(dir.filePath(QString::fromLatin1(folder)), kFolder);
    }
    // openssl passwd -1 gives an MD5-crypt hash of the accepted password, stored as user:hash for
    // pam_pwdfile.
    const QByteArray hash =
        run(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-1"), options.password});
    writeFile(dir.filePath(QStringLiteral("users")), "tamborel2:" + hash + "\n", kReadable);
    // The service checks only the password file and permits every account. nodelay, together with
    // delay_failed_login=0, keeps a refused log-in quick.
    writeFile(QStringLiteral("/etc/pam.d/") + pamService_,
              "auth required pam_pwdfile.so nodelay pwdfile=" +
                  QFile::encodeName(dir.filePath(QStringLiteral("users"))) +
                  "\naccount required pam_permit.so\n",
              kReadable);
    if (options.tls)
        writeServerCertificate();
}

// A certificate for 127.0.0.1 signed by a CA of its own, as a store would
// pin its update server's CA.
void FtpTestServer::writeServerCertificate() const {
    const QDir dir(dir_->path());
    const QString ca = makeTestCa(dir.path());
    writeFile(dir.filePath(QStringLiteral("san.cnf")), "subjectAltName=IP:127.0.0.1\n", kReadable);
    run(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
         dir.filePath(QStringLiteral("cert.csr"))});
    run(QStringLiteral("openssl"),
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
         dir.filePath(QStringLiteral("cert.csr")), QStringLiteral("-CA"), ca, QStringLiteral("-CAkey"),
         dir.filePath(QStringLiteral("ca-key.pem")), QStringLiteral("-CAcreateserial"),
         QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-extfile"),
         dir.filePath(QStringLiteral("san.cnf")), QStringLiteral("-out"),
         dir.filePath(QStringLiteral("cert.pem"))});
}

// The ca.pem that makeTestCa writes into the server's folder; the file exists only for a server
// started with tls.
QString FtpTestServer::caFile() const {
    return QDir(dir_->path()).filePath(QStringLiteral("ca.pem"));
}

// Valid for one day. -nodes leaves ca-key.pem unencrypted, so the later x509 signing needs no
// passphrase.
QString makeTestCa(const QString& folder) {
    const QDir dir(folder);
    run(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"),
         QStringLiteral("-subj"), QStringLiteral("/CN=CA de teste"), QStringLiteral("-keyout"),
         dir.filePath(QStringLiteral("ca-key.pem")), QStringLiteral("-out"),
         dir.filePath(QStringLiteral("ca.pem"))});
    return dir.filePath(QStringLiteral("ca.pem"));
}

// background=NO keeps vsftpd in the foreground, so process_ is the server itself. guest_enable
// maps every log-in that PAM accepts to the local user ftp, chrooted into root. The passive ports
// are the twenty after port, which is why the base is drawn with room for them. log_ftp_protocol
// with the non-standard log format writes each command to vsftpd.log, where commandCount finds it.
QStringList FtpTestServer::configuration(int port, const Options& options) const {
    const QDir dir(dir_->path());
    QStringList lines = {QStringLiteral("listen=YES"),
                         QStringLiteral("listen_ipv6=NO"),
                         QStringLiteral("listen_address=127.0.0.1"),
                         QStringLiteral("listen_port=%1").arg(port),
                         QStringLiteral("background=NO"),
                         QStringLiteral("seccomp_sandbox=NO"),
                         QStringLiteral("anonymous_enable=NO"),
                         QStringLiteral("local_enable=YES"),
                         QStringLiteral("write_enable=NO"),
                         QStringLiteral("guest_enable=YES"),
                         QStringLiteral("guest_username=ftp"),
                         QStringLiteral("pam_service_name=") + pamService_,
                         QStringLiteral("local_root=") + dir.filePath(QStringLiteral("root")),
                         QStringLiteral("chroot_local_user=YES"),
                         QStringLiteral("allow_writeable_chroot=YES"),
                         QStringLiteral("secure_chroot_dir=") + dir.filePath(QStringLiteral("empty")),
                         QStringLiteral("pasv_enable=YES"),
                         QStringLiteral("pasv_min_port=%1").arg(port + 1),
                         QStringLiteral("pasv_max_port=%1").arg(port + 20),
                         QStringLiteral("connect_from_port_20=NO"),
                         QStringLiteral("delay_failed_login=0"),
                         QStringLiteral("xferlog_enable=YES"),
                         QStringLiteral("xferlog_std_format=NO"),
                         QStringLiteral("vsftpd_log_file=") + dir.filePath(QStringLiteral("vsftpd.log")),
                         QStringLiteral("log_ftp_protocol=YES")};
    // A zero or negative rate adds no limit line.
    if (options.maxBytesPerSecond > 0)
        lines << QStringLiteral("anon_max_rate=%1").arg(options.maxBytesPerSecond);
    // TLS is offered but forced neither for log-in nor for data, so the client decides whether to
    // use it.
    if (options.tls)
        lines << QStringLiteral("ssl_enable=YES")
              << QStringLiteral("rsa_cert_file=") + dir.filePath(QStringLiteral("cert.pem"))
              << QStringLiteral("rsa_private_key_file=") + dir.filePath(QStringLiteral("key.pem"))
              << QStringLiteral("force_local_logins_ssl=NO") << QStringLiteral("force_local_data_ssl=NO");
    return lines;
}

// Polls every 20 ms for up to 10 seconds until the port accepts a connection. The loop stops early
// if vsftpd exits, for instance on a port already taken. After a failure the process is killed and
// reaped, so process_ can start again on the next port.
bool FtpTestServer::tryStart(int port, const Options& options) {
    const QString config = QDir(dir_->path()).filePath(QStringLiteral("vsftpd.conf"));
    writeFile(config, configuration(port, options).join(u'\n').toUtf8() + '\n', kReadable);
    // vsftpd's own output goes straight to the test's console.
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(vsftpdPath(), {config});
    const QDeadlineTimer deadline(10000);
    while (process_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (connectable(port)) {
            port_ = port;
            return true;
        }
        process_.waitForFinished(20);
    }
    process_.kill();
    process_.waitForFinished(5000);
    return false;
}

QString FtpTestServer::servidor() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

void FtpTestServer::put(const QString& serverPath, const QByteArray& content) const {
    const QDir root(dir_->filePath(QStringLiteral("root")));
    // The leading '/' is dropped so the path lands inside root.
    const QString file = root.filePath(serverPath.mid(1));
    const QString folder = QFileInfo(file).path();
    root.mkpath(folder);
    // Walks upward from the file's folder until it reaches root, making each folder traversable.
    // For "/a/b/x.zip" it sets root/a/b and then root/a.
    for (QString f = folder; f.size() > root.path().size(); f = QFileInfo(f).path())
        QFile::setPermissions(f, kFolder);
    writeFile(file, content, kReadable);
}

void FtpTestServer::remove(const QString& serverPath) const {
    QFile::remove(QDir(dir_->filePath(QStringLiteral("root"))).filePath(serverPath.mid(1)));
}

QString FtpTestServer::log() const {
    QFile file(dir_->filePath(QStringLiteral("vsftpd.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Matches the logged form FTP command: Client "address", "COMMAND. Escaping the prefix makes a
// path such as "RETR /x.zip" literal. Only the start of the command must match, so "USER" counts
// every USER line.
int FtpTestServer::commandCount(const QString& prefix) const {
    const QRegularExpression command(QStringLiteral("FTP command: Client \"[^\"]*\", \"") +
                                     QRegularExpression::escape(prefix));
    return static_cast<int>(log().count(command));
}

void FtpTestServer::cutSessions() const {
    if (process_.state() == QProcess::NotRunning)
        return;
    // Every process below vsftpd is killed, and the listener itself is not.
    for (const pid_t pid : descendants(static_cast<pid_t>(process_.processId())))
        ::kill(pid, SIGKILL);
}

}  // namespace zelvar::test

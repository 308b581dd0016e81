/*
 * Keeps one process per SQLite installation with a non-blocking exclusive flock on the database
 * path plus ".sincronizador". The process that wins writes its process id and host name into the
 * file and keeps the descriptor inside a FileLock. A process that loses reads that text to report
 * who holds the lock. Destroying the FileLock empties the file and closes the descriptor, which
 * releases the lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>

#include "store/connection.h"
#include "store/error.h"
#include "store/sqlite/sqlite_dialect.h"

namespace zelvar::store {

namespace {

// An exclusive lock on a file beside the database. The system releases it
// when the process ends, however it ends; the file itself stays and tells
// who holds the lock while it is held.
class FileLock final : public InstanceLock {
public:
    explicit FileLock(int descriptor) : descriptor_(descriptor) {}
    ~FileLock() override {
        // Emptying the file before closing means a later reader finds no holder text and reports
        // the generic holder instead.
        [[maybe_unused]] int emptied = ::ftruncate(descriptor_, 0);  // no longer held by anyone
        ::close(descriptor_);
    }
    bool held() override { return true; }

private:
    int descriptor_;
};

QString readHolder(int descriptor) {
    char buffer[256];
    // Reads up to 256 bytes from the start of the file whatever the descriptor's offset; a longer
    // holder text is cut.
    const ssize_t size = ::pread(descriptor, buffer, sizeof buffer, 0);
    const QString text = size > 0 ? QString::fromUtf8(buffer, size).trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("outro processo") : text;
}

QString hostName() {
    char name[256] = {};
    // One byte is held back, so the zero-filled buffer stays terminated even when the name fills
    // the rest.
    return ::gethostname(name, sizeof name - 1) == 0 ? QString::fromLocal8Bit(name) : QStringLiteral("?");
}

void writeHolder(int descriptor) {
    const QByteArray holder =
        QStringLiteral("o processo %1 da máquina %2\n").arg(::getpid()).arg(hostName()).toUtf8();
    // The file is emptied first, so a shorter text leaves nothing of the previous holder's behind.
    if (::ftruncate(descriptor, 0) == 0) [[maybe_unused]]
        auto written = ::pwrite(descriptor, holder.constData(), holder.size(), 0);
}

}  // namespace

LockAttempt SqliteDialect::lockInstallation(const Connection& connection) const {
    const QString path = connection.aliasDefinition().database + QStringLiteral(".sincronizador");
    // O_CLOEXEC keeps child processes from inheriting the descriptor, and with it the lock.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("não foi possível abrir o arquivo de trava %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // LOCK_NB makes a lock that is already held fail at once instead of waiting.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const QString holder = readHolder(descriptor);
        ::close(descriptor);
        // A null lock together with the holder's text tells the caller the installation is already
        // taken.
        return {nullptr, holder};
    }
    writeHolder(descriptor);
    return {std::make_unique<FileLock>(descriptor), {}};
}

}  // namespace zelvar::store

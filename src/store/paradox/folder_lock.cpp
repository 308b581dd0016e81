/*
 * Guards a folder of tables while this program writes it. The constructor opens its own lock file,
 * creating it if needed, and takes an exclusive lock on it without waiting. It then checks that no
 * engine lock file is in the folder. Any failure closes the descriptor and throws a Connection
 * DbError built by cannotWrite, whose message contains kBusy, which is how isFolderBusy recognises
 * it. The lock lasts until the destructor closes the descriptor, and requireNoEngineLocks can
 * repeat the engine check just before files are written.
 */
#include "store/paradox/folder_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "store/error.h"

namespace zelvar::store::paradox {
namespace {

// cannotWrite puts this phrase into every message and isFolderBusy searches for it, so both rely
// on this one constant.
constexpr char kBusy[] = "não pode ser gravada agora";

DbError cannotWrite(const QString& folder, const QString& why) {
    return DbError(ErrorKind::Connection,
                   QStringLiteral("a pasta das tabelas %1 %2: %3")
                       .arg(QDir::toNativeSeparators(folder), QString::fromUtf8(kBusy), why));
}

bool isEngineLockFile(const QFileInfo& file) {
    // Any file with the .LCK suffix, or the marker file, compared without regard to letter case.
    return file.suffix().compare(QStringLiteral("LCK"), Qt::CaseInsensitive) == 0 ||
           file.fileName().compare(QStringLiteral("PARADOX.DRO"), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool isFolderBusy(const QString& message) {
    return message.contains(QString::fromUtf8(kBusy));
}

QStringList engineLockFiles(const QString& folder) {
    QStringList found;
    // Hidden and system files are listed too, so lock files with those attributes are still found.
    // Sorting by name keeps the list in the message in a fixed order.
    for (const QFileInfo& file :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (isEngineLockFile(file))
            found << file.fileName();
    return found;
}

// The absolute path keeps the folder fixed for the messages and for later calls to
// requireNoEngineLocks, even if the working directory changes.
FolderWriteLock::FolderWriteLock(const QString& folder) : folder_(QFileInfo(folder).absoluteFilePath()) {
    const QByteArray path = QFile::encodeName(QDir(folder_).filePath(fileName()));
    // O_CREAT lets the first writer create the lock file, and nothing here removes it. O_CLOEXEC
    // keeps child processes from inheriting the descriptor and holding the lock after this object
    // closes it.
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
    if (fd_ < 0)
        throw cannotWrite(folder_, QStringLiteral("o arquivo %1 não pôde ser aberto (%2)")
                                       .arg(fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    // An open-file-description lock: held per object, not per process, and
    // gone when the descriptor closes, a crash included.
    struct flock whole {};
    // Zero-initialised l_start and l_len cover the whole file, and OFD locks require l_pid to be
    // 0, which the {} initialisation provides.
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // F_OFD_SETLK does not wait: a lock held elsewhere makes it fail at once.
    if (::fcntl(fd_, F_OFD_SETLK, &whole) != 0) {
        // errno is saved before close, which may change it.
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        // EAGAIN or EACCES means someone else holds the lock; any other error is reported with its
        // own text.
        throw cannotWrite(folder_, error == EAGAIN || error == EACCES
                                       ? QStringLiteral("outra cópia do sincronizador está gravando nela")
                                       : QStringLiteral("a trava %1 falhou (%2)")
                                             .arg(fileName(), QString::fromLocal8Bit(std::strerror(error))));
    }
    try {
        // The engine check runs only once our lock is held. If it throws, the descriptor is closed
        // first, because no destructor runs for an object whose constructor threw.
        requireNoEngineLocks();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

FolderWriteLock::~FolderWriteLock() {
    // fd_ is −1 only when the constructor failed.
    if (fd_ >= 0)
        ::close(fd_);
}

QString FolderWriteLock::fileName() {
    return QStringLiteral("ZELVAR.TRV");
}

void FolderWriteLock::requireNoEngineLocks() const {
    // Run again at a later time, this catches engine lock files that appeared after the
    // constructor's check.
    const QStringList locks = engineLockFiles(folder_);
    if (locks.isEmpty())
        return;
    throw cannotWrite(
        folder_, QStringLiteral("o programa da retaguarda está usando a pasta (%1). Seus arquivos de trava "
                                "não são gravados nem apagados por este programa: a gravação fica para "
                                "quando ele sair da pasta")
                     .arg(locks.join(QStringLiteral(", "))));
}

}  // namespace zelvar::store::paradox

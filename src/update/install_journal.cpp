/*
 * Records each change made to the program's folder as a Step in steps_, and undoes them newest
 * first on rollBack or in the destructor. makeFolder and replace make the system call first and
 * record a step only once it succeeds, so the journal never lists a change that did not happen.
 * replace moves an existing target into the backup folder under a counter name before the staged
 * file is moved in. rollBack unlinks moved-in files, moves backups back and removes made folders.
 * commit empties steps_, so the destructor's rollBack then has nothing to undo.
 */
#include "update/install_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "update/write_failure.h"

namespace zelvar::update {

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

bool exists(const QString& path) {
    struct stat s {};
    return ::lstat(encoded(path).constData(), &s) == 0;  // a dangling link is there too
}

// rename() replaces a file whatever its permissions (the folder's count) and
// never leaves a half-written file in its place.
bool moveFile(const QString& from, const QString& to) {
    return std::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

}  // namespace

InstallJournal::InstallJournal(QDir folder, QString backupFolder)
    : folder_(std::move(folder)), backupFolder_(std::move(backupFolder)) {}

InstallJournal::~InstallJournal() {
    // The result is discarded here; after commit or an earlier rollBack, steps_ is empty and this
    // returns success without touching the disk.
    rollBack();
}

IoResult InstallJournal::makeFolder(const QString& path) {
    const QString absolute = folder_.absoluteFilePath(path);
    if (::mkdir(encoded(absolute).constData(), 0755) != 0)
        return writeFailureFromErrno(absolute, errno);
    // A failed mkdir, for example on an existing folder, records nothing, so rollBack never
    // removes a folder this journal did not make.
    steps_.push_back({Kind::MadeFolder, absolute, {}});
    return IoResult::success();
}

IoResult InstallJournal::replace(const QString& staged, const QString& target) {
    const QString absolute = folder_.absoluteFilePath(target);
    if (exists(absolute)) {
        // The counter is pre-incremented, so backups are named "1", "2" and so on, and no name
        // repeats within one journal.
        const QString backup = QDir(backupFolder_).filePath(QString::number(++backups_));
        if (!moveFile(absolute, backup))
            return writeFailureFromErrno(absolute, errno);
        steps_.push_back({Kind::MovedAside, absolute, backup});
    }
    // If this move fails, the MovedAside step is already recorded, so rollBack returns the old
    // file to its place.
    if (!moveFile(staged, absolute))
        return writeFailureFromErrno(absolute, errno);
    steps_.push_back({Kind::MovedIn, absolute, {}});
    return IoResult::success();
}

IoResult InstallJournal::rollBack() {
    QStringList left;
    // The reverse order matters: a moved-in file is unlinked before its backup is moved back, and
    // a made folder is removed only after the files moved into it, which were recorded later.
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        bool undone = true;
        switch (step->kind) {
            case Kind::MovedIn:
                undone = ::unlink(encoded(step->path).constData()) == 0;
                break;
            case Kind::MovedAside:
                undone = moveFile(step->backup, step->path);
                break;
            case Kind::MadeFolder:
                undone = ::rmdir(encoded(step->path).constData()) == 0;
                break;
        }
        // errno still belongs to the call that just failed; the loop goes on undoing the remaining
        // steps rather than stopping.
        if (!undone)
            left << QStringLiteral("%1 (%2)").arg(step->path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Cleared even when some steps could not be undone, so a later rollBack, such as the
    // destructor's, does not retry them.
    steps_.clear();
    if (left.isEmpty())
        return IoResult::success();
    return IoResult::failure(QStringLiteral("Não foi possível desfazer a atualização por inteiro: %1")
                                 .arg(left.join(QStringLiteral("; "))));
}

}  // namespace zelvar::update

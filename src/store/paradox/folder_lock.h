#pragma once

#include <QString>
#include <QStringList>

namespace zelvar::store::paradox {

// The folder's files that say the back office program (or anything using
// its engine) is in the folder now: its lock files (*.LCK, in any letter
// case), and the marker that makes the folder read-only (PARADOX.DRO).
// Their contents are the engine's own and are not published, so this
// program never joins them, never writes them and never removes them: while
// one is there, it does not write.
QStringList engineLockFiles(const QString& folder);

// This program's hold on a folder of tables while it writes them: a lock on
// a file of its own (ZELVAR.TRV) that a second writer of ours, on this
// machine or through the same share, waits for; and, once held, no lock
// file of the engine in the folder. Released with the object, also when a
// write fails or the process dies.
//
// Throws store::DbError (Connection, so that the step ends and the next
// tick tries again) naming the folder and why it cannot be written now.
class FolderWriteLock {
public:
    explicit FolderWriteLock(const QString& folder);
    ~FolderWriteLock();
    FolderWriteLock(const FolderWriteLock&) = delete;
    FolderWriteLock& operator=(const FolderWriteLock&) = delete;

    static QString fileName();

    // Fails as the constructor does when an engine lock file appeared since.
    void requireNoEngineLocks() const;

private:
    QString folder_;
    int fd_ = -1;
};

// Whether a failure's message is FolderWriteLock's: the folder cannot be
// written now, and the next tick tries again.
bool isFolderBusy(const QString& message);

}  // namespace zelvar::store::paradox

// Who may write a folder of tables: one writer of ours at a time, and none
// while the back office program's lock files are there.

#include "store/paradox/folder_lock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "store/error.h"

namespace zelvar::store::paradox {
namespace {

// Takes the folder's write lock and lets it go at the end of the try block, so each call starts
// afresh; an empty string means the lock was granted, otherwise the Connection error's message is
// returned.
QString refusal(const QString& folder) {
    try {
        FolderWriteLock lock(folder);
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Connection);
        return e.message();
    }
    return {};
}

// Writes known bytes so a test can check afterwards that taking the lock neither removed nor
// rewrote the file.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("engine's own bytes");
}

TEST(FolderWriteLock, ASecondProgramHoldingTheFolderKeepsUsOutUntilItLetsGo) {
    QTemporaryDir folder;
    QProcess holder;
    // The helper program, whose path comes from the ZELVAR_FOLDER_HOLDER macro, prints "held" once
    // it owns the lock, so the test waits for that line before trying.
    holder.start(QStringLiteral(ZELVAR_FOLDER_HOLDER), {folder.path()});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), "held");

    EXPECT_TRUE(refusal(folder.path()).contains(QStringLiteral("outra cópia do sincronizador")))
        << refusal(folder.path()).toStdString();

    // Closing its input ends the holder's read loop, so it releases the lock and exits with code
    // 0, after which the lock is granted here.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_EQ(refusal(folder.path()), QString());
}

TEST(FolderWriteLock, TwoHoldsInOneProcessExcludeEachOther) {
    QTemporaryDir folder;
    {
        FolderWriteLock first(folder.path());
        EXPECT_FALSE(refusal(folder.path()).isEmpty());
    }
    EXPECT_EQ(refusal(folder.path()), QString());
}

TEST(FolderWriteLock, TheEngineLockFilesKeepUsOutAndAreLeftAlone) {
    for (const QString& name : {QStringLiteral("PDOXUSRS.LCK"), QStringLiteral("paradox.lck"),
                                QStringLiteral("Clientes.lck"), QStringLiteral("PARADOX.DRO")}) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir folder;
        const QString lockFile = QDir(folder.path()).filePath(name);
        touch(lockFile);
        // PDOXUSRS.NET is present in every round and stays after the lock file is removed, yet the
        // last refusal is empty, so it alone does not block.
        touch(QDir(folder.path()).filePath(QStringLiteral("PDOXUSRS.NET")));  // stays between sessions

        const QString message = refusal(folder.path());
        EXPECT_TRUE(message.contains(name)) << message.toStdString();
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(folder.path()))) << message.toStdString();
        QFile kept(lockFile);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "engine's own bytes");

        ASSERT_TRUE(QFile::remove(lockFile));
        EXPECT_EQ(refusal(folder.path()), QString());
    }
}

// The engine's lock files are checked again on request while the lock is held, not only when it is
// taken.
TEST(FolderWriteLock, ALockFileThatAppearsWhileWeHoldTheFolderIsSeenBeforeWriting) {
    QTemporaryDir folder;
    FolderWriteLock lock(folder.path());
    EXPECT_NO_THROW(lock.requireNoEngineLocks());
    touch(QDir(folder.path()).filePath(QStringLiteral("PDOXUSRS.LCK")));
    EXPECT_THROW(lock.requireNoEngineLocks(), DbError);
}

}  // namespace
}  // namespace zelvar::store::paradox

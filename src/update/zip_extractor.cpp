/*
 * Installs a package in two phases: every file is checked and staged in a temporary folder inside
 * the destination, then moved in through an InstallJournal that can undo the moves. extractArchive
 * chains open, readEntries, checkStatedSizes and planInstall, stopping at the first failure. stage
 * then extracts each planned file under its entry index and gives it its mode and time, and
 * install makes the new folders, replaces files and commits or rolls back. When extractArchive
 * returns, the QTemporaryDir removes the staging folder, including the replaced files kept in its
 * backups subfolder.
 */
#include "update/zip_extractor.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <vector>

#include "update/install_journal.h"
#include "update/install_plan.h"
#include "update/write_failure.h"
#include "update/zip_archive.h"

namespace zelvar::update {

namespace {

// An entry whose data waits, verified, in the staging folder.
struct StagedFile {
    // Named by the entry's index, so two entries never collide whatever their names.
    QString staged;
    QString target;  // relative to the folder
};

// The time is set on a best-effort basis: a file that cannot be opened keeps its time, while a
// failed chmod fails the entry. The time comes first because a 0444 mode would stop the file from
// being opened ReadWrite.
IoResult giveAttributes(const ZipEntry& entry, const QString& file) {
    if (entry.modified.isValid()) {
        QFile f(file);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(entry.modified, QFileDevice::FileModificationTime);
    }
    if (::chmod(QFile::encodeName(file).constData(), entry.mode) != 0)
        return IoResult::failure(QStringLiteral("Não foi possível ajustar %1: %2")
                                     .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    return IoResult::success();
}

// Reads every file entry into the staging folder; nothing else is written.
IoResult stage(const ZipArchive& archive, const InstallPlan& plan, const QString& staging,
               const UpdateLimits& limits, std::vector<StagedFile>& staged) {
    // One budget runs across all files, so the whole-package limit counts every staged byte.
    UnpackBudget budget(limits);
    for (const InstallPlan::File& file : plan.files) {
        const QString path = QDir(staging).filePath(QString::number(file.entry->index));
        IoResult result = archive.extract(*file.entry, path, budget);
        if (result.ok())
            result = giveAttributes(*file.entry, path);
        if (!result.ok())
            return result;
        staged.push_back({path, file.target});
    }
    return IoResult::success();
}

IoResult install(const QDir& folder, const InstallPlan& plan, const std::vector<StagedFile>& staged,
                 const QString& backups) {
    InstallJournal journal(folder, backups);
    IoResult result = IoResult::success();
    // Each loop skips its step once result has failed, so the first failure stops further changes
    // and goes on to rollBack.
    for (const QString& path : plan.newFolders) {
        if (result.ok())
            result = journal.makeFolder(path);
    }
    for (const StagedFile& file : staged) {
        if (result.ok())
            result = journal.replace(file.staged, file.target);
    }
    if (result.ok()) {
        journal.commit();
        return result;
    }
    const IoResult undone = journal.rollBack();
    if (undone.ok())
        return result;
    // When undoing also fails, both messages are joined as "first. second".
    return IoResult::failure(result.message() + QStringLiteral(". ") + undone.message());
}

}  // namespace

IoResult extractArchive(const QString& archivePath, const QString& folder, const UpdateLimits& limits) {
    ZipArchive archive;
    IoResult result = archive.open(archivePath);
    std::vector<ZipEntry> entries;
    if (result.ok())
        result = archive.readEntries(entries);
    if (result.ok())
        result = archive.checkStatedSizes(entries, limits);
    const QDir destination(folder);
    InstallPlan plan;
    if (result.ok())
        result = planInstall(destination, entries, QFileInfo(archivePath).fileName(), plan);
    if (!result.ok())
        return result;
    // Staged inside the folder so that moving a file into place, and the
    // file it replaces aside, is a rename on the same file system.
    const QTemporaryDir staging(destination.filePath(QStringLiteral(".AtualizarVersaoZelvar-XXXXXX")));
    if (!staging.isValid())
        return writeFailureFromErrno(QStringLiteral("uma pasta temporária em %1").arg(folder), errno);
    // Made before any data is staged, so a failure here leaves only the empty temporary folder,
    // which is then removed.
    const QString backups = staging.filePath(QStringLiteral("substituidos"));
    if (::mkdir(QFile::encodeName(backups).constData(), 0700) != 0)
        return writeFailureFromErrno(backups, errno);
    std::vector<StagedFile> staged;
    // staged follows the plan's order, and install replaces files in that same order.
    result = stage(archive, plan, staging.path(), limits, staged);
    if (!result.ok())
        return result;
    return install(destination, plan, staged, backups);
}

}  // namespace zelvar::update

#include "update/zip_extractor.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "update/zip_archive.h"

namespace zelvar::update {

namespace {

// An entry whose data waits, verified, in the staging folder.
struct StagedFile {
    QString staged;
    QString target;
};

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

IoResult giveAttributes(const ZipEntry& entry, const QString& file) {
    if (entry.modified.isValid()) {
        QFile f(file);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(entry.modified, QFileDevice::FileModificationTime);
    }
    if (::chmod(QFile::encodeName(file).constData(), entry.mode) != 0)
        return IoResult::failure(QStringLiteral("Não foi possível ajustar %1: %2").arg(file, systemError()));
    return IoResult::success();
}

// Reads every file entry into the staging folder; nothing else is written.
IoResult stage(const ZipArchive& archive, const std::vector<ZipEntry>& entries, const QTemporaryDir& staging,
               const QDir& folder, std::vector<StagedFile>& staged) {
    for (const ZipEntry& entry : entries) {
        if (entry.isFolder)
            continue;
        const QString file = staging.filePath(QString::number(entry.index));
        IoResult result = archive.extract(entry, file);
        if (result.ok())
            result = giveAttributes(entry, file);
        if (!result.ok())
            return result;
        staged.push_back({file, folder.filePath(entry.path)});
    }
    return IoResult::success();
}

IoResult makeFolder(const QDir& folder, const QString& path) {
    if (path.isEmpty() || folder.mkpath(path))
        return IoResult::success();
    return IoResult::failure(QStringLiteral("Não foi possível criar a pasta %1").arg(folder.filePath(path)));
}

// rename() replaces an existing file whatever its permissions (the folder's
// count), and never leaves a half-written file in its place.
IoResult install(const QDir& folder, const std::vector<ZipEntry>& entries, const std::vector<StagedFile>& staged) {
    for (const ZipEntry& entry : entries) {
        const QString parent = entry.isFolder ? entry.path : entry.path.section(u'/', 0, -2);
        const IoResult made = makeFolder(folder, parent);
        if (!made.ok())
            return made;
    }
    for (const StagedFile& file : staged) {
        if (std::rename(QFile::encodeName(file.staged).constData(), QFile::encodeName(file.target).constData()) != 0)
            return IoResult::failure(QStringLiteral("Não foi possível gravar %1: %2").arg(file.target, systemError()));
    }
    return IoResult::success();
}

}  // namespace

IoResult extractArchive(const QString& archivePath, const QString& folder) {
    ZipArchive archive;
    IoResult result = archive.open(archivePath);
    std::vector<ZipEntry> entries;
    if (result.ok())
        result = archive.readEntries(entries);
    if (!result.ok())
        return result;
    const QDir destination(folder);
    // Staged inside the folder so that moving a file into place is a rename
    // on the same file system.
    const QTemporaryDir staging(destination.filePath(QStringLiteral(".AtualizarVersaoZelvar-XXXXXX")));
    if (!staging.isValid())
        return IoResult::failure(
            QStringLiteral("Não foi possível criar uma pasta temporária em %1: %2").arg(folder, staging.errorString()));
    std::vector<StagedFile> staged;
    result = stage(archive, entries, staging, destination, staged);
    if (!result.ok())
        return result;
    return install(destination, entries, staged);
}

}  // namespace zelvar::update

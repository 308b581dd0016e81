/*
 * Turns the package's entries into an InstallPlan, reading the disk but writing nothing. Planner
 * keeps known_, a map from each case-folded relative path to what is or will be there. find fills
 * it lazily from disk, and add updates it, so later entries see earlier ones whatever their letter
 * case. add checks name and path lengths, walks the entry's folders through resolveFolders, which
 * appends missing ones to newFolders, and places a file with addFile under the existing spelling.
 * existingParents_ gathers folders that get entries; checkWritable tests them once, after every
 * entry has been added.
 */
#include "update/install_plan.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <climits>
#include <map>
#include <set>

namespace zelvar::update {

namespace {

// The longest name of one file or folder (ext4 and NTFS alike) and of a
// whole path that the system calls take.
constexpr qsizetype kLongestName = NAME_MAX;
// PATH_MAX counts the terminating zero byte, so the longest path string is one byte shorter.
constexpr qsizetype kLongestPath = PATH_MAX - 1;

// Case folding gives every case variant one spelling, so "Leiame.TXT" and "LEIAME.txt" share a key
// in known_.
QString folded(const QString& path) {
    return path.toCaseFolded();
}

QString joined(const QString& parent, const QString& name) {
    // An empty parent stands for the program's folder itself: joined("", "a") is "a" and
    // joined("a", "b") is "a/b".
    return parent.isEmpty() ? name : parent + u'/' + name;
}

// What a path of the folder is, on disk or once the package is unpacked.
struct Known {
    QString path;  // as it is (or will be) spelt
    bool isFolder = false;
    bool exists = false;
    // A non-empty entry marks a path already claimed by a file of this package; files found only
    // on disk leave it empty.
    QString entry;  // the file entry that writes it, if any
};

class Planner {
public:
    Planner(const QDir& folder, const QString& archiveName, InstallPlan& plan)
        : folder_(folder), archiveName_(archiveName), plan_(plan) {}

    IoResult add(const ZipEntry& entry);
    IoResult checkWritable() const;

private:
    IoResult resolveFolders(const ZipEntry& entry, const QStringList& segments, qsizetype count,
                            QString& parent);
    IoResult addFile(const ZipEntry& entry, const QString& parent, const QString& name);
    const Known* find(const QString& parent, const QString& name);
    QString refusal(const ZipEntry& entry, const QString& reason) const {
        return QStringLiteral("O pacote \"%1\" foi recusado: a entrada \"%2\" %3")
            .arg(archiveName_, entry.name, reason);
    }

    const QDir& folder_;
    QString archiveName_;
    InstallPlan& plan_;
    std::map<QString, Known> known_;     // by folded path
    std::set<QString> existingParents_;  // existing folders that get new entries
};

// The map is consulted first, so planned folders and files win over the disk. On a miss the disk
// spelling is cached under the folded key. The returned pointer stays valid as known_ grows,
// because std::map never moves its nodes.
const Known* Planner::find(const QString& parent, const QString& name) {
    const QString key = folded(joined(parent, name));
    if (const auto at = known_.find(key); at != known_.end())
        return &at->second;
    const QString onDisk = findIgnoringCase(QDir(folder_.filePath(parent)), name);
    if (onDisk.isEmpty())
        return nullptr;
    const QFileInfo info(folder_.filePath(joined(parent, onDisk)));
    return &(known_[key] = Known{joined(parent, onDisk), info.isDir(), true, {}});
}

IoResult Planner::resolveFolders(const ZipEntry& entry, const QStringList& segments, qsizetype count,
                                 QString& parent) {
    for (qsizetype i = 0; i < count; ++i) {
        const Known* known = find(parent, segments[i]);
        if (known && !known->isFolder)
            return IoResult::failure(
                refusal(entry, QStringLiteral("precisa da pasta \"%1\", que é um arquivo").arg(known->path)));
        if (!known) {
            // A new folder whose parent exists on disk records that parent for checkWritable; a
            // parent that is itself new is not recorded here.
            if (QDir(folder_.filePath(parent)).exists())
                existingParents_.insert(parent);
            const QString path = joined(parent, segments[i]);
            known_[folded(path)] = Known{path, true, false, {}};
            plan_.newFolders.push_back(path);
            known = &known_[folded(path)];
        }
        // The walk continues under the existing spelling: for an entry "bin/x.dll" and a folder
        // "Bin" on disk, parent becomes "Bin".
        parent = known->path;
    }
    return IoResult::success();
}

IoResult Planner::addFile(const ZipEntry& entry, const QString& parent, const QString& name) {
    const Known* known = find(parent, name);
    if (known && known->isFolder)
        return IoResult::failure(
            refusal(entry, QStringLiteral("é um arquivo, mas \"%1\" é uma pasta").arg(known->path)));
    // A non-empty entry means an earlier file of the package folds to the same path, so exact
    // duplicates and case variants are both refused.
    if (known && !known->entry.isEmpty())
        return IoResult::failure(
            refusal(entry, QStringLiteral("tem o mesmo nome que \"%1\", a menos de maiúsculas e minúsculas")
                               .arg(known->entry)));
    const QString path = known ? known->path : joined(parent, name);
    // exists carries over, so a file replacing one on disk stays marked as existing.
    known_[folded(path)] = Known{path, false, known && known->exists, entry.name};
    // Also recorded when the parent is new; checkWritable skips parents that do not exist yet.
    existingParents_.insert(parent);
    plan_.files.push_back({&entry, path});
    return IoResult::success();
}

IoResult Planner::add(const ZipEntry& entry) {
    // Empty segments are dropped, so "a//b/" yields "a" and "b". For a file entry, the last
    // segment is the file name.
    const QStringList segments = entry.path.split(u'/', Qt::SkipEmptyParts);
    for (const QString& segment : segments) {
        // Lengths are counted in encoded bytes, as the file system limits count them; "ção" is
        // three characters but more than three bytes in UTF-8.
        if (QFile::encodeName(segment).size() > kLongestName)
            return IoResult::failure(refusal(entry, QStringLiteral("tem um nome longo demais")));
    }
    if (QFile::encodeName(folder_.absoluteFilePath(entry.path)).size() > kLongestPath)
        return IoResult::failure(refusal(entry, QStringLiteral("tem um caminho longo demais")));
    const qsizetype folders = entry.isFolder ? segments.size() : segments.size() - 1;
    QString parent;
    const IoResult resolved = resolveFolders(entry, segments, folders, parent);
    // A folder entry ends once its folders are resolved; a refusal is returned as it is.
    if (!resolved.ok() || entry.isFolder)
        return resolved;
    return addFile(entry, parent, segments.last());
}

// rename() and mkdir() need to write in the folder that gets the entry.
IoResult Planner::checkWritable() const {
    for (const QString& parent : existingParents_) {
        // The empty parent, the program's folder itself, is checked as ".".
        const QString path = folder_.absoluteFilePath(parent.isEmpty() ? QStringLiteral(".") : parent);
        if (!QFileInfo::exists(path))
            continue;  // made by the package, inside a folder checked here too
        // Creating or renaming an entry needs both write and search permission on the folder that
        // holds it.
        if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) != 0)
            return IoResult::failure(
                QStringLiteral("Não foi possível atualizar: sem permissão para gravar na pasta %1")
                    .arg(path));
    }
    return IoResult::success();
}

}  // namespace

// An exact match is taken first; otherwise the scan covers hidden and system entries too, and the
// first case variant in entryList's order is returned.
QString findIgnoringCase(const QDir& folder, const QString& name) {
    if (QFileInfo::exists(folder.filePath(name)))
        return name;
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (folded(entry) == folded(name))
            return entry;
    }
    return QString();
}

IoResult planInstall(const QDir& folder, const std::vector<ZipEntry>& entries, const QString& archiveName,
                     InstallPlan& plan) {
    // The plan is reset first; after a refusal it holds only what was planned before the refused
    // entry.
    plan = InstallPlan();
    Planner planner(folder, archiveName, plan);
    for (const ZipEntry& entry : entries) {
        const IoResult added = planner.add(entry);
        if (!added.ok())
            return added;
    }
    // Permissions are checked only after every entry, when existingParents_ is complete.
    return planner.checkWritable();
}

}  // namespace zelvar::update

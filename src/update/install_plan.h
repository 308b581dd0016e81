#pragma once

#include <QDir>
#include <QString>
#include <vector>

#include "update/io_result.h"
#include "update/zip_archive.h"

namespace zelvar::update {

// Where each entry of a package goes in the program's folder, decided and
// checked before anything is written there.
struct InstallPlan {
    struct File {
        const ZipEntry* entry = nullptr;
        QString target;  // relative to the folder
    };
    std::vector<QString> newFolders;  // relative to the folder, each after its parent
    std::vector<File> files;          // in entry order
};

// Plans the unpacking of entries into folder. The installations come from
// Windows, where letter case does not tell names apart: an entry matches an
// existing file or folder (and every folder along its path) whatever its
// case, and the existing name is kept, so that "LEIAME.TXT" replaces
// "Leiame.txt" under the name "Leiame.txt". Refuses the package, naming the
// entry, when two of its files differ only in letter case (or not at all), a
// file would replace a folder or a folder a file, a name or path is too long
// for the file system, or a folder to write in is not writable. archiveName
// is the package's name, for the messages.
IoResult planInstall(const QDir& folder, const std::vector<ZipEntry>& entries, const QString& archiveName,
                     InstallPlan& plan);

// The entry of folder whose name matches name without regard to letter case
// (the exact name first); empty when there is none.
QString findIgnoringCase(const QDir& folder, const QString& name);

}  // namespace zelvar::update

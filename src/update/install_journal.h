#pragma once

#include <QDir>
#include <QString>
#include <vector>

#include "update/io_result.h"

namespace zelvar::update {

// Changes made to the program's folder while a package is installed, kept so
// that a failure part-way can put the folder back as it was: the folders
// made, the files moved aside (into backupFolder, on the same file system)
// and the files moved into place. Unless committed, the destructor undoes
// them, last first.
class InstallJournal {
public:
    InstallJournal(QDir folder, QString backupFolder);
    ~InstallJournal();
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;

    // Makes folder path (relative to the folder) whose parent exists.
    IoResult makeFolder(const QString& path);
    // Moves the staged file to target (relative to the folder), first moving
    // aside the file it replaces.
    IoResult replace(const QString& staged, const QString& target);
    // Keeps the changes: the destructor undoes nothing.
    void commit() { steps_.clear(); }
    // Undoes every change, last first. Returns a failure naming what could
    // not be put back.
    IoResult rollBack();

private:
    enum class Kind { MadeFolder, MovedAside, MovedIn };
    struct Step {
        Kind kind;
        QString path;    // absolute
        QString backup;  // for MovedAside
    };

    QDir folder_;
    QString backupFolder_;
    std::vector<Step> steps_;
    int backups_ = 0;
};

}  // namespace zelvar::update

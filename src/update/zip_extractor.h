#pragma once

#include <QString>

#include "update/io_result.h"
#include "update/update_limits.h"

namespace zelvar::update {

// Unpacks every entry of the archive into folder: stored folders are
// recreated, existing files replaced (read-only ones too) and the stored
// permissions and times given to the written files. Names match existing
// files and folders without regard to letter case, keeping the existing
// names (see planInstall).
//
// Every entry is checked (names, lengths, a file against a folder,
// writability, the limits on what it unpacks to) and its data read and
// verified before any file of the folder is touched: a package that is
// refused or has a corrupted entry leaves the folder as it was. Files are
// then moved into place one by one, the replaced ones kept aside; should a
// move fail, every file moved is put back and every folder made removed, so
// the folder is again as it was. A full disk is a failure whose diskFull()
// is set.
IoResult extractArchive(const QString& archivePath, const QString& folder, const UpdateLimits& limits = {});

}  // namespace zelvar::update

#pragma once

#include <QString>

#include "update/io_result.h"

namespace zelvar::update {

// Unpacks every entry of the archive into folder: stored folders are
// recreated, existing files replaced (read-only ones too) and the stored
// permissions and times given to the written files.
//
// Every entry is checked and its data read and verified before any file of
// the folder is touched: an archive that is refused (a name outside the
// folder, a link, ZIP64) or has a corrupted entry leaves the folder as it
// was. Files are then moved into place one by one; should that fail (a full
// disk, a folder where a file should go), the files moved before it stay
// replaced and the rest stay as they were.
IoResult extractArchive(const QString& archivePath, const QString& folder);

}  // namespace zelvar::update

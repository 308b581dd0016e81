#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelvar::update {

// Decodes an entry name as stored in a package: UTF-8 when the entry says so,
// else the OEM code page of the stores' Windows systems (CP850, where "ção"
// is 87 C6 6F).
QString decodeEntryName(const QByteArray& stored, bool utf8);

// The path, relative to the destination folder and with "/" between folders,
// at which an entry name may be written; "\" counts as a folder separator
// too. Empty for a name that stays in the folder itself ("./", "a/.."). No
// value for a name that would write outside the folder: an absolute name, a
// drive ("C:"), a share ("\\server") or one that climbs out with "..".
std::optional<QString> pathInsideFolder(const QString& name);

}  // namespace zelvar::update

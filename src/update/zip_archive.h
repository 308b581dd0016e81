#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "update/io_result.h"
#include "update/update_limits.h"

struct zip;

namespace zelvar::update {

// One entry of a package, checked and ready to be written.
struct ZipEntry {
    quint64 index = 0;
    QString name;  // the stored name, decoded
    QString path;  // where it goes, relative to the destination folder; empty: the folder itself
    bool isFolder = false;
    unsigned mode = 0644;       // permission bits of the written file, from the stored attributes
    QDateTime modified;         // invalid when the archive stores no time
    qint64 size = 0;            // as the archive states it
    qint64 compressedSize = 0;  // as the archive states it, never more than the archive
};

// A package opened for reading. Closing is left to the destructor.
class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens an existing archive, after checking its central directory. A
    // missing, truncated or ZIP64 archive is refused with a message naming it.
    IoResult open(const QString& path);

    // Lists every entry. Refuses the whole archive, listing nothing, when an
    // entry would be written outside the destination folder, is a symbolic
    // link, or has ZIP64 sizes.
    IoResult readEntries(std::vector<ZipEntry>& entries) const;

    // Refuses the archive when the sizes its entries state already pass the
    // limits; the stated sizes are checked again while unpacking.
    IoResult checkStatedSizes(const std::vector<ZipEntry>& entries, const UpdateLimits& limits) const;

    // Writes a file entry's data to file (created or truncated) and checks it
    // against the stored size and CRC. Stops, refusing the archive, as soon
    // as the data written passes the stated size or a limit of budget, whose
    // remainder it lowers. On failure file may hold some of the data.
    IoResult extract(const ZipEntry& entry, const QString& file, UnpackBudget& budget) const;

private:
    IoResult readEntry(quint64 index, ZipEntry& entry) const;
    QString refusal(const QString& entryName, const QString& reason) const;
    IoResult overLimit(const ZipEntry& entry, qint64 written, const UnpackBudget& budget) const;

    struct zip* archive_ = nullptr;
    QString fileName_;
    qint64 archiveSize_ = 0;
};

}  // namespace zelvar::update

/*
 * Reads an update package with libzip and turns each entry into a checked ZipEntry before any of
 * its data is written. open must come first: it sets archive_, the file name used in every
 * message, and the archive size that caps compressed sizes, then refuses ZIP64 by scanning the
 * file's tail itself. readEntries calls readEntry for each index, which decodes names and maps
 * attributes. checkStatedSizes and extract both use allowedSize, so stated sizes and the bytes
 * actually unpacked meet the same per-entry, whole-package and ratio limits; extract lowers the
 * UnpackBudget as files are written.
 */
#include "update/zip_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <memory>

#include "update/write_failure.h"
#include "update/zip_entry_name.h"

namespace zelvar::update {

namespace {

// The end record has a fixed 22-byte part followed by a comment of up to 0xFFFF bytes, and a ZIP64
// locator sits just before it, so these three bound how far from the end the record can start.
constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kLongestComment = 0xFFFF;
constexpr qint64 kZip64LocatorSize = 20;
// A 32-bit size or offset that is all ones means the real value is kept in ZIP64 fields.
constexpr quint64 kZip64Marker32 = 0xFFFFFFFFu;

// Builds the value from the highest byte down, so bytes 01 02 03 04 at at give 0x04030201; the
// caller keeps at + 3 inside bytes.
quint32 little32(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Same little-endian order for two bytes: 34 12 gives 0x1234.
quint16 little16(const QByteArray& bytes, qsizetype at) {
    return static_cast<quint16>(static_cast<unsigned char>(bytes[at]) |
                                (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// libzip opens ZIP64 archives silently; their mark is in the tail: a ZIP64
// locator before the end record, or end-record fields at their maximum.
bool hasZip64Tail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;  // zip_open reports the file
    // At most 22 + 65535 + 20 = 65577 bytes are read, or the whole file when it is shorter, so the
    // record is found whatever its comment length.
    const qint64 tailSize = qMin(file.size(), kEndRecordSize + kLongestComment + kZip64LocatorSize);
    file.seek(file.size() - tailSize);
    const QByteArray tail = file.read(tailSize);
    // The last signature is taken, since the end record is the final record before its comment.
    const qsizetype end = tail.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    // end + 22 must fit in tail so that the fields read below, up to offset 19, stay inside it.
    if (end < 0 || end + kEndRecordSize > tail.size())
        return false;
    // The 20-byte locator lies immediately before the end record, so its signature is checked
    // exactly there.
    if (end >= kZip64LocatorSize && tail.mid(end - kZip64LocatorSize, 4) == QByteArrayLiteral("PK\x06\x07"))
        return true;
    // Offsets 8 and 10 hold the entry counts, 12 the directory size and 16 its offset; any of them
    // at its maximum means the real value is in ZIP64 records.
    return little16(tail, end + 8) == 0xFFFF || little16(tail, end + 10) == 0xFFFF ||
           little32(tail, end + 12) == kZip64Marker32 || little32(tail, end + 16) == kZip64Marker32;
}

// Turns an error code from zip_open or zip_fclose into libzip's text, using a temporary
// zip_error_t that is released before returning.
QString libzipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// libzip converts a name from CP437 unless the entry is ASCII or says it is
// UTF-8: for a name with bytes above 127, an unchanged strict name means UTF-8.
bool saysUtf8(const QByteArray& raw, const QByteArray& strict) {
    // Example: the UTF-8 bytes of "ação" come back unchanged from the strict call only when the
    // entry is flagged UTF-8; otherwise they are converted from CP437 and differ. An ASCII name
    // gives false.
    const bool ascii =
        std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && raw == strict;
}

enum class Kind { File, Folder, Link };

// The defaults, a regular file with mode 0644, stay when the stored attributes say nothing else.
struct Attributes {
    Kind kind = Kind::File;
    unsigned mode = 0644;
};

// Unix archivers keep the mode in the high half; the others only the DOS
// attributes (0x01 read-only, 0x10 folder), which have no executable bit, so
// an ".exe" from them is made executable: it is the update program.
Attributes attributesOf(zip_uint8_t system, zip_uint32_t external, const QString& name) {
    Attributes a;
    if (system == ZIP_OPSYS_UNIX) {
        // The mode is the high 16 bits: a stored 0100755 gives external 0x81ED0000.
        const unsigned mode = external >> 16;
        if (S_ISLNK(mode))
            a.kind = Kind::Link;
        else if (S_ISDIR(mode))
            a.kind = Kind::Folder;
        // A Unix entry with no permission bits keeps 0644 rather than being written unreadable.
        if ((mode & 0777) != 0)
            a.mode = mode & 0777;
    } else {
        if (external & 0x10)
            a.kind = Kind::Folder;
        const bool program = name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive);
        // Example: a read-only "a.txt" gives 0644 & 0555 = 0444, and a read-only "setup.exe" gives
        // 0755 & 0555 = 0555.
        a.mode = (program ? 0755 : 0644) & ((external & 0x01) ? 0555 : 0777);
    }
    // A trailing slash or backslash makes the entry a folder on either system, whatever the
    // attributes said.
    if (name.endsWith(u'/') || name.endsWith(u'\\'))
        a.kind = Kind::Folder;
    return a;
}

// Lets unique_ptr close an entry on early returns. extract releases the handle before closing it
// itself, so it can read the result code.
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

ZipArchive::~ZipArchive() {
    // archive_ is null when open was never called or zip_open failed.
    if (archive_)
        zip_discard(archive_);  // read-only: nothing to write back
}

IoResult ZipArchive::open(const QString& path) {
    // Both are set before zip_open so that its failure message can name the file. archiveSize_ is
    // 0 when the path does not exist.
    fileName_ = QFileInfo(path).fileName();
    archiveSize_ = QFileInfo(path).size();
    int code = 0;
    // ZIP_CHECKCONS asks libzip for its stricter consistency checks, so an inconsistent or
    // truncated directory already fails here.
    archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive_)
        return IoResult::failure(
            QStringLiteral("Não foi possível abrir o pacote \"%1\": %2").arg(fileName_, libzipError(code)));
    // Runs after a successful zip_open, so archive_ stays set and the destructor discards it even
    // when the package is refused.
    if (hasZip64Tail(path))
        return IoResult::failure(
            QStringLiteral("O pacote \"%1\" foi recusado: está no formato ZIP64, que não é aceito")
                .arg(fileName_));
    return IoResult::success();
}

// Every per-entry refusal shares this sentence; reason completes it after the quoted entry name.
QString ZipArchive::refusal(const QString& entryName, const QString& reason) const {
    return QStringLiteral("O pacote \"%1\" foi recusado: a entrada \"%2\" %3")
        .arg(fileName_, entryName, reason);
}

IoResult ZipArchive::readEntries(std::vector<ZipEntry>& entries) const {
    entries.clear();
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    // Entries collect in listed and replace entries only after every one has passed, so the caller
    // never gets a partial list.
    std::vector<ZipEntry> listed;
    for (zip_int64_t i = 0; i < count; ++i) {
        ZipEntry entry;
        const IoResult read = readEntry(static_cast<quint64>(i), entry);
        if (!read.ok())
            return read;
        listed.push_back(entry);
    }
    entries = std::move(listed);
    return IoResult::success();
}

IoResult ZipArchive::readEntry(quint64 index, ZipEntry& entry) const {
    // The name is fetched twice, raw and strictly decoded, so saysUtf8 can compare the two.
    const QByteArray raw(zip_get_name(archive_, index, ZIP_FL_ENC_RAW));
    const QByteArray strict(zip_get_name(archive_, index, ZIP_FL_ENC_STRICT));
    zip_stat_t stat;
    zip_uint8_t system = 0;
    zip_uint32_t external = 0;
    // When either call fails, the message carries libzip's last error for the archive.
    if (zip_stat_index(archive_, index, 0, &stat) != 0 ||
        zip_file_get_external_attributes(archive_, index, 0, &system, &external) != 0)
        return IoResult::failure(QStringLiteral("Não foi possível ler o pacote \"%1\": %2")
                                     .arg(fileName_, QString::fromUtf8(zip_strerror(archive_))));
    entry.index = index;
    entry.name = decodeEntryName(raw, saysUtf8(raw, strict));
    // Attributes come from the decoded name, so the ".exe" and trailing-separator tests see the
    // same text as the path check.
    const Attributes attributes = attributesOf(system, external, entry.name);
    // Checks run in this order: leaving the folder, symbolic link, ZIP64 size, no file name; the
    // first that applies gives the message.
    const std::optional<QString> path = pathInsideFolder(entry.name);
    if (!path)
        return IoResult::failure(
            refusal(entry.name, QStringLiteral("seria gravada fora da pasta do programa")));
    if (attributes.kind == Kind::Link)
        return IoResult::failure(refusal(entry.name, QStringLiteral("é um link simbólico")));
    // These catch entries whose sizes need ZIP64 fields in an archive whose tail looked ordinary.
    if (stat.size >= kZip64Marker32 || stat.comp_size >= kZip64Marker32)
        return IoResult::failure(
            refusal(entry.name, QStringLiteral("está no formato ZIP64, que não é aceito")));
    entry.isFolder = attributes.kind == Kind::Folder;
    // Example: "a/.." stored as a file gives an empty path and is refused, while "./" is a folder
    // by its slash and is kept.
    if (!entry.isFolder && path->isEmpty())
        return IoResult::failure(refusal(entry.name, QStringLiteral("não tem nome de arquivo")));
    entry.path = *path;
    entry.mode = attributes.mode;
    entry.size = static_cast<qint64>(stat.size);
    // The cap keeps a false header from raising the ratio allowance: an entry claiming 10 GB
    // compressed in a 5 MB package counts as 5 MB.
    entry.compressedSize = qMin(static_cast<qint64>(stat.comp_size), archiveSize_);
    // Without a valid time, modified stays invalid and the written file keeps the time it was
    // written at.
    if (stat.valid & ZIP_STAT_MTIME)
        entry.modified = QDateTime::fromSecsSinceEpoch(stat.mtime);
    return IoResult::success();
}

namespace {

// The most an entry may unpack to: its own limit, what is left of the
// whole, and its compressed size times the ratio.
qint64 allowedSize(const ZipEntry& entry, const UpdateLimits& limits, qint64 remaining) {
    // Example with ratio 100 and ratioFloor 1 MiB: a 4 KiB entry may still unpack to 1 MiB, and a
    // 50 KiB one to 5000 KiB, before the entry and remaining caps apply.
    const qint64 byRatio = qMax(limits.ratioFloor, entry.compressedSize * limits.ratio);
    return qMin(qMin(limits.entry, remaining), byRatio);
}

}  // namespace

// Finds which cap was passed by testing them in the order allowedSize combines them; if neither
// the entry cap nor the remainder was passed, it was the ratio.
IoResult ZipArchive::overLimit(const ZipEntry& entry, qint64 written, const UnpackBudget& budget) const {
    const UpdateLimits& limits = budget.limits;
    if (written > limits.entry)
        return IoResult::failure(refusal(
            entry.name, QStringLiteral("passa do limite de %1 bytes descompactada").arg(limits.entry)));
    // The test is against what is left of the budget, but the message names the whole-package
    // limit, limits.unpacked.
    if (written > budget.remaining)
        return IoResult::failure(
            QStringLiteral("O pacote \"%1\" foi recusado: descompactado passa do limite de "
                           "%2 bytes")
                .arg(fileName_)
                .arg(limits.unpacked));
    return IoResult::failure(
        refusal(entry.name, QStringLiteral("se expande mais de %1 vezes (%2 bytes compactados)")
                                .arg(limits.ratio)
                                .arg(entry.compressedSize)));
}

IoResult ZipArchive::checkStatedSizes(const std::vector<ZipEntry>& entries,
                                      const UpdateLimits& limits) const {
    // A budget of its own, apart from the one extract lowers, so this pass only predicts. Folders
    // take nothing from it.
    UnpackBudget budget(limits);
    for (const ZipEntry& entry : entries) {
        if (entry.isFolder)
            continue;
        // Example, with entry and ratio caps allowing 60 MB: if unpacked is 100 MB and two entries
        // state 60 MB each, the first leaves 40 MB and the second gets the whole-package message.
        if (entry.size > allowedSize(entry, limits, budget.remaining))
            return overLimit(entry, entry.size, budget);
        budget.remaining -= entry.size;
    }
    return IoResult::success();
}

IoResult ZipArchive::extract(const ZipEntry& entry, const QString& file, UnpackBudget& budget) const {
    const auto corrupted = [&](const QString& reason) {
        return IoResult::failure(QStringLiteral("A entrada \"%1\" do pacote \"%2\" está corrompida: %3")
                                     .arg(entry.name, fileName_, reason));
    };
    // The unique_ptr closes the entry on every early return below.
    std::unique_ptr<zip_file_t, ZipFileCloser> data(zip_fopen_index(archive_, entry.index, 0));
    if (!data)
        return corrupted(QString::fromUtf8(zip_strerror(archive_)));
    QFile out(file);
    // Unbuffered: a full disk then fails the write with its reason, which a
    // failing flush of the buffer loses ("Unknown error").
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return IoResult::failure(
            QStringLiteral("Não foi possível criar %1: %2").arg(file, out.errorString()));
    // Computed once from the budget as it stands; remaining drops only after the whole entry is
    // written.
    const qint64 allowed = allowedSize(entry, budget.limits, budget.remaining);
    std::array<char, 64 * 1024> buffer;
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(data.get(), buffer.data(), buffer.size());
        if (n < 0)
            return corrupted(QString::fromUtf8(zip_file_strerror(data.get())));
        if (n == 0)
            break;
        total += n;
        // Both tests come before the write, so a chunk that passes the stated size or the
        // allowance is never written and the file holds only earlier chunks.
        if (total > entry.size)
            return corrupted(QStringLiteral("mais de %1 bytes").arg(entry.size));
        if (total > allowed)
            return overLimit(entry, total, budget);
        // A short write is retried inside writeFully; false leaves out's error for writeFailure to
        // read.
        if (!writeFully(out, buffer.data(), n))
            return writeFailure(file, out);
    }
    // The CRC is checked when the entry is closed, after the last byte.
    const int closed = zip_fclose(data.release());
    // zip_fclose returns 0 or a libzip error code, which libzipError turns into text.
    if (closed != 0)
        return corrupted(libzipError(closed));
    // Catches data shorter than stated, which the read loop alone would accept.
    if (total != entry.size)
        return corrupted(QStringLiteral("%1 de %2 bytes").arg(total).arg(entry.size));
    // flush and the error check after close catch failures that surface only when the file is
    // finished.
    if (!out.flush())
        return writeFailure(file, out);
    out.close();
    if (out.error() != QFileDevice::NoError)
        return writeFailure(file, out);
    // Only a fully written, verified entry is charged to the budget.
    budget.remaining -= total;
    return IoResult::success();
}

}  // namespace zelvar::update

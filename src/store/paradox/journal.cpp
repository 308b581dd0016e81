/*
 * Writes a batch of file patches so that a crash leaves each file either before or after the whole
 * batch. All patches are first serialized into one journal beside the tables, synced under a
 * temporary name, and renamed into place; only then are they written into their files, the files
 * synced, and the journal removed. The serialized form is a tag, a little-endian patch count, then
 * per patch a name, offset and bytes, closed by a SHA-256 of everything before it; JournalReader
 * checks tag and hash before trusting any length. apply() always runs recover() first, so an older
 * sealed journal is finished before a new one is written.
 */
#include "store/paradox/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cerrno>
#include <cstring>

#include "store/error.h"

namespace zelvar::store::paradox {
namespace {

// Every journal starts with these bytes; kMagicSize counts them without the array's terminating
// zero.
constexpr char kMagic[] = "ZVJ1";
constexpr int kMagicSize = 4;
// Length of the digest that closes the journal: the reader takes the last 32 bytes as the hash and
// everything before them as the body.
constexpr int kHashSize = 32;  // SHA-256

// Failures to open, write, sync, rename or remove carry ErrorKind::Connection, which keeps them
// apart from the Data errors of a damaged journal or a patch outside the folder.
DbError writeFailure(const QString& path, const QString& what) {
    return DbError(
        ErrorKind::Connection,
        QStringLiteral("o arquivo %1 não pôde ser gravado: %2").arg(QDir::toNativeSeparators(path), what));
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A file descriptor, closed with the object.
class Descriptor {
public:
    Descriptor(const QString& path, int flags) : path_(path) {
        // O_CLOEXEC keeps the descriptor out of child processes; mode 0664 matters only when
        // O_CREAT actually creates the file, and the process umask still applies.
        fd_ = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0664);
        if (fd_ < 0)
            throw writeFailure(path, systemError());
    }
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // pwrite may write less than asked, so the loop resumes from the count done: 4096 bytes with a
    // first return of 1000 leads to a second call for 3096 bytes at offset+1000. EINTR retries; a
    // zero return throws, so the loop cannot spin forever.
    void writeAt(qint64 offset, const QByteArray& bytes) const {
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::pwrite(fd_, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw writeFailure(path_, systemError());
            done += n;
        }
    }
    void sync() const {
        if (::fsync(fd_) != 0)
            throw writeFailure(path_, systemError());
    }

private:
    QString path_;
    int fd_ = -1;
};

// A rename or removal lasts only once the folder's own entry is synced.
void syncFolder(const QString& folder) {
    // A directory opened read-only can still be fsynced, which makes a rename or unlink in it
    // durable; the temporary Descriptor closes at the end of the statement.
    Descriptor(folder, O_RDONLY | O_DIRECTORY).sync();
}

// Little-endian, low byte first, in exactly `bytes` bytes: 0x1234 with 2 bytes appends 0x34 then
// 0x12, and any higher bits are dropped.
void appendNumber(QByteArray& out, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The inverse of appendNumber: reading the highest byte first and shifting leaves in.at(at) as the
// lowest byte; the caller must keep at+bytes inside the array.
quint64 numberAt(const QByteArray& in, qsizetype at, int bytes) {
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(in.at(at + i));
    return value;
}

// The patches as the journal holds them: each file by its name in the folder.
QByteArray serialized(const QList<FilePatch>& patches) {
    // Only the file name is stored, so the reader rebuilds each path from the folder;
    // requireInFolder has already refused any patch whose folder would be lost this way.
    QByteArray out(kMagic, kMagicSize);
    appendNumber(out, quint64(patches.size()), 4);
    for (const FilePatch& patch : patches) {
        const QByteArray name = QFileInfo(patch.path).fileName().toUtf8();
        appendNumber(out, quint64(name.size()), 2);
        out.append(name);
        appendNumber(out, quint64(patch.offset), 8);
        appendNumber(out, quint64(patch.bytes.size()), 4);
        out.append(patch.bytes);
    }
    // The hash covers the tag, count and every patch, so a torn or truncated journal fails the
    // comparison in JournalReader::patches().
    out.append(QCryptographicHash::hash(out, QCryptographicHash::Sha256));
    return out;
}

// Reads what serialized() wrote, or says why it cannot.
class JournalReader {
public:
    JournalReader(const QByteArray& bytes, const QString& folder) : bytes_(bytes), folder_(folder) {}

    // Checks run in order: length and tag, then hash, then parsing. body is the length without the
    // hash; a file too short to hold tag, count and hash is refused before the hash is computed.
    QList<FilePatch> patches() {
        const qsizetype body = bytes_.size() - kHashSize;
        if (body < kMagicSize + 4 || !bytes_.startsWith(QByteArray(kMagic, kMagicSize)))
            throw damaged(QStringLiteral("o início não é o de um diário"));
        if (QCryptographicHash::hash(bytes_.left(body), QCryptographicHash::Sha256) != bytes_.mid(body))
            throw damaged(QStringLiteral("o conteúdo não confere com a soma gravada"));
        at_ = kMagicSize;
        const quint64 count = take(4);
        QList<FilePatch> result;
        for (quint64 i = 0; i < count; ++i) {
            FilePatch patch;
            // Names resolve against the folder the reader was given, not the one the journal was
            // written from.
            patch.path = QDir(folder_).filePath(QString::fromUtf8(takeBytes(take(2), body)));
            patch.offset = qint64(take(8));
            patch.bytes = takeBytes(take(4), body);
            result.append(patch);
        }
        // Every byte of the body must belong to a patch; a declared count smaller than the data is
        // refused here.
        if (at_ != body)
            throw damaged(QStringLiteral("sobram bytes depois do último trecho"));
        return result;
    }

private:
    // Bounded by the body's end, so the trailing hash is never parsed as a field.
    quint64 take(int bytes) {
        if (at_ + bytes > bytes_.size() - kHashSize)
            throw damaged(QStringLiteral("termina antes do fim de um trecho"));
        const quint64 value = numberAt(bytes_, at_, bytes);
        at_ += bytes;
        return value;
    }
    QByteArray takeBytes(quint64 size, qsizetype body) {
        // Compared unsigned against the bytes left, so a huge length read from the file throws
        // here instead of becoming a negative qsizetype in mid().
        if (size > quint64(body - at_))
            throw damaged(QStringLiteral("termina antes do fim de um trecho"));
        const QByteArray part = bytes_.mid(at_, qsizetype(size));
        at_ += qsizetype(size);
        return part;
    }
    DbError damaged(const QString& why) const {
        return DbError(
            ErrorKind::Data,
            QStringLiteral("o diário de gravação %1 está danificado (%2): as tabelas podem estar "
                           "gravadas pela metade; nada mais será gravado na pasta até que alguém o "
                           "examine")
                .arg(QDir::toNativeSeparators(QDir(folder_).filePath(Journal::fileName())), why));
    }

    // A reference to the caller's array: the reader must not outlive it, as in recover(), where
    // the array outlives the temporary reader.
    const QByteArray& bytes_;
    QString folder_;
    qsizetype at_ = 0;
};

// Runs before anything is written: each patch's parent must be exactly the folder's absolute path,
// its name non-empty and its offset non-negative.
void requireInFolder(const QList<FilePatch>& patches, const QString& folder) {
    const QString canonical = QFileInfo(folder).absoluteFilePath();
    for (const FilePatch& patch : patches) {
        if (QFileInfo(patch.path).absolutePath() != canonical || QFileInfo(patch.path).fileName().isEmpty())
            throw DbError(ErrorKind::Data,
                          QStringLiteral("o arquivo %1 não está na pasta das tabelas %2")
                              .arg(QDir::toNativeSeparators(patch.path), QDir::toNativeSeparators(folder)));
        if (patch.offset < 0)
            throw DbError(
                ErrorKind::Data,
                QStringLiteral("posição negativa no arquivo %1").arg(QDir::toNativeSeparators(patch.path)));
    }
}

}  // namespace

// Made absolute once, so requireInFolder's comparison and path() do not depend on the working
// directory.
Journal::Journal(const QString& folder) : folder_(QFileInfo(folder).absoluteFilePath()) {}

QString Journal::fileName() {
    return QStringLiteral("ZELVAR.JNL");
}

QString Journal::path() const {
    return QDir(folder_).filePath(fileName());
}

void Journal::reach(JournalStage stage, int index) {
    if (onStage)
        onStage(stage, index);
}

// An empty batch writes no journal but still runs recover(). The temporary file is written and
// synced in its own scope, so its descriptor is closed before the rename that seals the batch; any
// failure after that rename leaves the journal for recover().
void Journal::apply(const QList<WritePlan>& plans) {
    recover();
    QList<FilePatch> patches;
    for (const WritePlan& plan : plans)
        patches += plan.patches;
    if (patches.isEmpty())
        return;
    requireInFolder(patches, folder_);
    const QString temporary = path() + QStringLiteral(".tmp");
    {
        const Descriptor journal(temporary, O_WRONLY | O_CREAT | O_TRUNC);
        journal.writeAt(0, serialized(patches));
        journal.sync();
    }
    reach(JournalStage::Written);
    // rename replaces the target atomically, so the journal name never points to a partly written
    // file.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path()).constData()) != 0)
        throw writeFailure(path(), systemError());
    // Without the folder sync the rename might not survive a crash, and putPatches could change
    // tables with no journal on disk.
    syncFolder(folder_);
    reach(JournalStage::Sealed);
    putPatches(patches);
}

void Journal::putPatches(const QList<FilePatch>& patches) {
    // One descriptor per distinct path, shared by all patches to that file. O_CREAT without
    // O_TRUNC keeps existing bytes outside the patched ranges.
    QHash<QString, std::shared_ptr<Descriptor>> files;
    for (int i = 0; i < patches.size(); ++i) {
        const FilePatch& patch = patches.at(i);
        auto& file = files[patch.path];
        if (!file)
            file = std::make_shared<Descriptor>(patch.path, O_WRONLY | O_CREAT);
        file->writeAt(patch.offset, patch.bytes);
        reach(JournalStage::Patched, i);
    }
    // Every file is synced before the journal goes, because until then the journal is the only
    // durable copy of the batch.
    for (const auto& file : std::as_const(files))
        file->sync();
    if (!QFile::remove(path()))
        throw writeFailure(path(), QStringLiteral("o diário não pôde ser apagado"));
    syncFolder(folder_);
    reach(JournalStage::Finished);
}

bool Journal::recover() {
    QFile::remove(path() + QStringLiteral(".tmp"));  // never sealed: the batch did not happen
    // A journal that cannot be opened throws Connection; one that fails JournalReader throws Data
    // before putPatches, so nothing is written.
    QFile journal(path());
    if (!journal.exists())
        return false;
    if (!journal.open(QIODevice::ReadOnly))
        throw DbError(ErrorKind::Connection,
                      QStringLiteral("o diário de gravação %1 não pôde ser lido: %2")
                          .arg(QDir::toNativeSeparators(path()), journal.errorString()));
    const QByteArray bytes = journal.readAll();
    journal.close();
    const QList<FilePatch> patches = JournalReader(bytes, folder_).patches();
    // Putting the patches again is harmless, since each one carries whole bytes at a fixed offset.
    putPatches(patches);
    return true;
}

}  // namespace zelvar::store::paradox

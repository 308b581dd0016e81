/*
 * Builds the ZIP packages the update tests serve and unpack, writing them with libzip to a
 * temporary file and returning the archive's bytes. add() turns one PackageEntry into an archive
 * entry with its name encoding, compression, Unix or DOS attributes and a fixed time, and
 * buildPackage() adds the entries in order and closes the archive. The other functions supply
 * reproducible contents (binary data, seeded patterned data, CP850 names) and derived packages,
 * with stated sizes patched or stored data spoiled.
 */
#include "update/test_packages.h"

#include <zip.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <stdexcept>

namespace zelvar::test {

namespace {

// Every entry gets this same modification time, so a package's bytes depend only on its entries.
const QDateTime kStoredTime = QDateTime(QDate(2018, 1, 11), QTime(10, 30, 0));

void add(zip_t* archive, const PackageEntry& entry) {
    // Tells libzip whether the name bytes are UTF-8, which sets general purpose bit 11, or code
    // page 437.
    const zip_flags_t encoding = entry.utf8Flag ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437;
    zip_int64_t index = -1;
    if (entry.folder) {
        index = zip_dir_add(archive, entry.storedName.constData(), encoding);
    } else {
        // With 0 as the last argument, libzip does not take over the buffer and reads entry.data
        // only when the archive is closed, so the entries must outlive zip_close in buildPackage.
        zip_source_t* source = zip_source_buffer(archive, entry.data.constData(), entry.data.size(), 0);
        index = zip_file_add(archive, entry.storedName.constData(), source, encoding);
        // A stored entry keeps its data uncompressed in the archive, so corruptedPackage() can
        // find it and change it.
        if (index >= 0 && entry.stored)
            zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    }
    if (index < 0)
        throw std::runtime_error(std::string("cannot add ") + entry.storedName.constData() + ": " +
                                 zip_strerror(archive));
    // A Unix mode goes in the upper 16 bits of the external attributes, e.g. 0100755 for an
    // executable regular file; with mode 0 the DOS attributes go in the low bits instead.
    if (entry.unixMode != 0)
        zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, entry.unixMode << 16);
    else
        zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_DOS, entry.dosAttributes);
    zip_file_set_mtime(archive, index, kStoredTime.toSecsSinceEpoch(), 0);
}

PackageEntry file(const QByteArray& name, const QByteArray& data, unsigned mode = 0100644) {
    PackageEntry e;
    e.storedName = name;
    e.data = data;
    e.unixMode = mode;
    return e;
}

// 64 copies of a 28-byte phrase, 1792 bytes; stored uncompressed, they appear in the archive as
// they are.
const QByteArray kSpoiledData = QByteArray("dados que chegam estragados ").repeated(64);

}  // namespace

QByteArray buildPackage(const std::vector<PackageEntry>& entries) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("pacote.zip")));
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create a package");
    for (const PackageEntry& entry : entries)
        add(archive, entry);
    if (zip_close(archive) != 0)
        throw std::runtime_error(std::string("cannot write a package: ") + zip_strerror(archive));
    // The bytes are read back before dir goes out of scope and takes the file with it.
    QFile built(QString::fromLocal8Bit(path));
    built.open(QIODevice::ReadOnly);
    return built.readAll();
}

QByteArray cp850(const QString& text) {
    // A character above 0x7F becomes 0x80 plus its position in this table; ASCII passes through
    // unchanged.
    static const QString upper = QStringLiteral(
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"
        "ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0");
    QByteArray bytes;
    for (const QChar c : text) {
        const qsizetype at = upper.indexOf(c);
        bytes.append(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : static_cast<char>(0x80 + at));
    }
    return bytes;
}

QByteArray updateProgramScript() {
    return "#!/bin/sh\npwd > atualizador-executou.txt\n";
}

QByteArray binaryData(int size) {
    QByteArray data;
    for (int i = 0; i < size; ++i)
        data.append(static_cast<char>((i * 7 + i / 256) % 256));
    return data + "\r\n\n\r" + QByteArray(1, '\0');
}

std::vector<std::pair<QString, QByteArray>> goodPackageFiles() {
    return {{QStringLiteral("AtualizarVersaoZelvar.exe"), updateProgramScript()},
            {QStringLiteral("Leiame.txt"), "Versão nova\r\n"},
            {QStringLiteral("bin/zelvar.dat"), binaryData(70000)},
            {QStringLiteral("Relatórios/Instalação.txt"), "relatório\n"},
            {QStringLiteral("Notas/Versão.txt"), "notas\n"}};
}

QByteArray goodPackage() {
    PackageEntry reports;
    // The folder gets an explicit entry named in CP850 with mode 040755; Notas gets none, and
    // Versão.txt carries the UTF-8 flag.
    reports.storedName = cp850(QStringLiteral("Relatórios/"));
    reports.folder = true;
    reports.unixMode = 040755;
    PackageEntry notes = file(QStringLiteral("Notas/Versão.txt").toUtf8(), "notas\n");
    notes.utf8Flag = true;
    // Leiame.txt is read-only (0100444) and the update program executable (0100755);
    // goodPackageFiles() must list the same files under their decoded names.
    return buildPackage({file("AtualizarVersaoZelvar.exe", updateProgramScript(), 0100755),
                         file("Leiame.txt", "Versão nova\r\n", 0100444),
                         file("bin/zelvar.dat", binaryData(70000)), reports,
                         file(cp850(QStringLiteral("Relatórios/Instalação.txt")), "relatório\n"), notes});
}

QByteArray patternedData(qint64 size, const QByteArray& alphabet, quint32 seed) {
    // The fixed seed gives the same bytes on every call with the same arguments.
    QRandomGenerator random(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = alphabet[random.bounded(static_cast<int>(alphabet.size()))];
    return data;
}

namespace {

void putLittle32(QByteArray& bytes, qsizetype at, quint32 value) {
    // Little-endian, lowest byte first: 1024 is written as 00 04 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// The local header keeps the uncompressed size at offset 22 and the name at
// 30; the central directory header at 24 and 46.
QByteArray withStatedSize(QByteArray package, const QByteArray& name, quint32 statedSize) {
    const struct {
        QByteArray signature;
        qsizetype sizeAt;
        qsizetype nameAt;
    } headers[] = {{QByteArrayLiteral("PK\x03\x04"), 22, 30}, {QByteArrayLiteral("PK\x01\x02"), 24, 46}};
    // Every occurrence of each signature is tried, and its size field is rewritten only where the
    // bytes at the header's name offset start with name.
    for (const auto& header : headers) {
        for (qsizetype at = package.indexOf(header.signature); at >= 0;
             at = package.indexOf(header.signature, at + 1)) {
            if (package.mid(at + header.nameAt, name.size()) == name)
                putLittle32(package, at + header.sizeAt, statedSize);
        }
    }
    return package;
}

PackageEntry fileEntry(const QByteArray& name, const QByteArray& data) {
    return file(name, data);
}

QByteArray corruptedPackage() {
    PackageEntry spoiled = file("dados/estragado.txt", kSpoiledData);
    spoiled.stored = true;
    QByteArray package = buildPackage({file("primeiro.txt", "primeiro\n"), spoiled});
    // The first match is the stored data; byte 100 is the space after "chegam" in the fourth copy,
    // and 'X' changes the data without changing its length, so only the CRC check fails.
    const qsizetype at = package.indexOf(kSpoiledData);
    package[at + 100] = 'X';
    return package;
}

QByteArray packageWithEntryNamed(const QByteArray& name) {
    return buildPackage({file("primeiro.txt", "primeiro\n"), file(name, "fora\n")});
}

}  // namespace zelvar::test

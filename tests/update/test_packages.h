#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace zelvar::test {

// One entry of a package built by a test.
struct PackageEntry {
    QByteArray storedName;  // the bytes stored as the name
    QByteArray data;
    unsigned unixMode = 0100644;  // stored as made on Unix; 0: stored as made on Windows (DOS attributes)
    unsigned dosAttributes = 0;   // with unixMode 0: 0x01 read-only, 0x10 folder
    bool utf8Flag = false;        // general purpose bit 11: the name is UTF-8
    bool folder = false;
    bool stored = false;  // not compressed, so its data can be found and spoiled
};

// Builds a ZIP archive of the entries, in their order.
QByteArray buildPackage(const std::vector<PackageEntry>& entries);

// The name bytes of a text in code page 850, as a Brazilian Windows stores it.
QByteArray cp850(const QString& text);

// The content of the update program of the test packages: a script that
// records, in "atualizador-executou.txt" of its working folder, that it ran.
QByteArray updateProgramScript();

// Data with every byte value, line ends of both kinds and a NUL: it survives
// only a binary transfer.
QByteArray binaryData(int size);

// A good package: the executable update program, a read-only "Leiame.txt", a
// sub-folder "bin" with binary data, a folder "Relatórios" with
// "Instalação.txt" named in CP850, and "Notas/Versão.txt" named in UTF-8.
QByteArray goodPackage();
// The files goodPackage() leaves in a folder, relative path to content.
std::vector<std::pair<QString, QByteArray>> goodPackageFiles();

// size bytes drawn from alphabet by a fixed seed: with a short alphabet they
// deflate a few times over, with all 256 byte values hardly at all.
QByteArray patternedData(qint64 size, const QByteArray& alphabet, quint32 seed = 4711);

// The package with the uncompressed size that entry name states (in its
// local header and in the central directory) changed to statedSize, the
// data left as it is.
QByteArray withStatedSize(QByteArray package, const QByteArray& name, quint32 statedSize);

// A file entry made on Unix, mode 0644.
PackageEntry fileEntry(const QByteArray& name, const QByteArray& data);

// A good first entry followed by one whose stored data was altered (bad CRC).
QByteArray corruptedPackage();
// A good first entry followed by one named name (e.g. "../fora.txt").
QByteArray packageWithEntryNamed(const QByteArray& name);

}  // namespace zelvar::test

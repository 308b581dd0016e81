/*
 * Copies the sample tables of the db and fields folders into a temporary folder owned by the
 * object, where tests may overwrite bytes, shorten or remove files without touching the samples.
 * Each SampleCopy has its own folder, so patches made through one copy never reach another, and
 * path() is how every other member and caller finds a copied file.
 */
#include "sample_copy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace zelvar::test {

SampleCopy::SampleCopy() {
    // The samples' root folder comes from the ZELVAR_PARADOX_SAMPLES macro; only its db and fields
    // subfolders are copied.
    const QDir samples(QStringLiteral(ZELVAR_PARADOX_SAMPLES));
    for (const QString& folder : {QStringLiteral("db"), QStringLiteral("fields")}) {
        QDir(folder_.path()).mkpath(folder);
        const QDir source(samples.filePath(folder));
        const QStringList names = source.entryList(QDir::Files);
        // An empty source folder fails the test here, so a wrong root shows up at once instead of
        // as unreadable tables later.
        EXPECT_FALSE(names.isEmpty()) << "no samples in " << source.path().toStdString();
        for (const QString& name : names) {
            const QString target = path(folder + u'/' + name);
            EXPECT_TRUE(QFile::copy(source.filePath(name), target)) << name.toStdString();
            // The copy is made readable and writable by its owner, because QFile::copy carries
            // over the permissions of a read-only sample and patch() must be able to write.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
    }
}

QString SampleCopy::path(const QString& relative) const {
    return folder_.filePath(relative);
}

// Opens without truncating, so bytes outside the range keep their values, and writing past the end
// lengthens the file. A failed ASSERT here returns from this function only, not from the calling
// test.
void SampleCopy::patch(const QString& relative, qint64 offset, const QByteArray& bytes) const {
    QFile file(path(relative));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << relative.toStdString();
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// QFile::resize can also lengthen the file, filling with zero bytes.
void SampleCopy::truncate(const QString& relative, qint64 size) const {
    ASSERT_TRUE(QFile::resize(path(relative), size)) << relative.toStdString();
}

void SampleCopy::remove(const QString& relative) const {
    ASSERT_TRUE(QFile::remove(path(relative))) << relative.toStdString();
}

// Low byte first: 1846 gives 0x36 then 0x07. Bits above the sixteenth are dropped.
QByteArray le16Bytes(int value) {
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(value & 0xFF);
    bytes[1] = static_cast<char>((value >> 8) & 0xFF);
    return bytes;
}

}  // namespace zelvar::test

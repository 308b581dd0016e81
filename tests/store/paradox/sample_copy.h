#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace zelvar::test {

// A writable copy of the engine-written sample tables (samples/db and
// samples/fields) in a temporary folder, removed with the object; the
// samples themselves are never touched.
class SampleCopy {
public:
    SampleCopy();

    // The copy of a sample, e.g. "db/ORDERS.DB".
    QString path(const QString& relative) const;

    // Overwrites bytes of a copied file at an offset.
    void patch(const QString& relative, qint64 offset, const QByteArray& bytes) const;
    // Cuts a copied file to size bytes.
    void truncate(const QString& relative, qint64 size) const;
    void remove(const QString& relative) const;

private:
    QTemporaryDir folder_;
};

// The bytes of a little-endian 16-bit number, as headers hold them.
QByteArray le16Bytes(int value);

}  // namespace zelvar::test

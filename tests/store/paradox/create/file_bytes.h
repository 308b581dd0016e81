#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "store/paradox/field.h"

namespace zelvar::test {

// A whole file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& path);

// Little-endian words of headers and block headers.
int u16At(const QByteArray& bytes, qint64 offset);
qint64 u32At(const QByteArray& bytes, qint64 offset);
// A flipped big-endian short of an index record.
int flippedShortAt(const QByteArray& bytes, qint64 offset);

// A value as text that tells the kinds and values apart ("NULL", "int 5",
// "date 2024-02-29", "time 23:59:59.999", "stamp 2019-11-30 08:07:06.543",
// "bytes 00ff", ...), so that a written value and the one read back compare
// whatever QVariant type each came in.
QString shown(store::paradox::FieldType type, const QVariant& value);

}  // namespace zelvar::test

#pragma once

#include <QFileDevice>
#include <QString>

#include "update/io_result.h"

namespace zelvar::update {

// The words every message about a full disk starts with.
inline const QString kDiskFullMessage = QStringLiteral("Espaço insuficiente em disco");

// Writes all size bytes, going on after a short write: on a disk that fills
// up, write() first takes what still fits and reports no error, and only the
// next one fails with the reason. False when a write failed.
bool writeFully(QFileDevice& device, const char* data, qint64 size);

// The failure of a write to file: "Espaço insuficiente em disco" when the
// disk is full (ENOSPC, or EDQUOT for a quota), else the system's reason.
IoResult writeFailure(const QString& file, const QFileDevice& device);
// The same for a failed system call that set errno.
IoResult writeFailureFromErrno(const QString& what, int error);

}  // namespace zelvar::update

/*
 * Turns failed writes into IoResult failures. writeFully keeps writing after short writes;
 * writeFailure and writeFailureFromErrno then build the message. A resource error, ENOSPC or
 * EDQUOT goes through diskFull, so every full-disk message starts with kDiskFullMessage and
 * carries the DiskFull cause.
 */
#include "update/write_failure.h"

#include <cerrno>
#include <cstring>

namespace zelvar::update {

namespace {

// Shared by both failure builders, so a full disk reads the same whether Qt or errno reported it.
IoResult diskFull(const QString& file) {
    return IoResult::failure(QStringLiteral("%1 para gravar %2").arg(kDiskFullMessage, file),
                             IoResult::Cause::DiskFull);
}

}  // namespace

bool writeFully(QFileDevice& device, const char* data, qint64 size) {
    while (size > 0) {
        const qint64 written = device.write(data, size);
        // A zero count fails too, so a device that accepts nothing cannot keep the loop spinning.
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

IoResult writeFailure(const QString& file, const QFileDevice& device) {
    // Qt reports a full disk (and a full quota) as a resource error.
    if (device.error() == QFileDevice::ResourceError)
        return diskFull(file);
    // Any other device error keeps Qt's own text after the file name.
    return IoResult::failure(
        QStringLiteral("Não foi possível gravar %1: %2").arg(file, device.errorString()));
}

IoResult writeFailureFromErrno(const QString& what, int error) {
    if (error == ENOSPC || error == EDQUOT)
        return diskFull(what);
    return IoResult::failure(QStringLiteral("Não foi possível gravar %1: %2")
                                 .arg(what, QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace zelvar::update

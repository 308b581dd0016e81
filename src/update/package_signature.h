#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "update/io_result.h"

namespace zelvar::update {

// The public key that update packages must be signed with: the 32 bytes of
// an Ed25519 key, written in base64 (as scripts/sign-package.sh prints it).
// No value when the text is not that.
std::optional<QByteArray> parsePublicKey(const QString& base64);

// Checks that signatureFile holds the detached Ed25519 signature (64 bytes)
// of packageFile's whole content under publicKey (from parsePublicKey).
// Fails, naming the package, when the signature is missing, malformed or
// does not verify.
IoResult verifyPackageSignature(const QString& packageFile, const QString& signatureFile,
                                const QByteArray& publicKey);

}  // namespace zelvar::update

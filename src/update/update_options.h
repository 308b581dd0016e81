#pragma once

#include <QString>

#include "update/update_limits.h"

namespace zelvar::update {

// What an installation sets for its version update, from section
// Atualizacao of Tamborel.ini. Left empty, the update works as it always
// did: unsigned packages, TLS only when the server offers it, unverified.
struct UpdateOptions {
    // ChavePublica: the base64 of the 32 bytes of the Ed25519 public key the
    // packages must be signed with (scripts/sign-package.sh prints it). When
    // set, a package comes with its signature beside it on the server
    // ("AtualizarVersaoZelvar.zip.sig") and is refused unless it verifies.
    QString chavePublica;
    // CertificadoCA: a PEM file of the certificates the update server's
    // certificate must be signed by, relative to the program's folder or
    // absolute. When set, the server must offer TLS.
    QString certificadoCa;
    UpdateLimits limits;

    // Reads ChavePublica and CertificadoCA of iniPath; a missing file or key
    // leaves them empty. A relative CertificadoCA is resolved against programFolder.
    static UpdateOptions read(const QString& iniPath, const QString& programFolder);
};

}  // namespace zelvar::update

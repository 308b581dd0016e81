/*
 * Verifies a detached Ed25519 signature over a whole package with OpenSSL. parsePublicKey decodes
 * the configured base64 key and checks its length. verifyPackageSignature reads exactly 64
 * signature bytes and maps the package into memory. It then hands both to verifies, which builds a
 * raw Ed25519 key and runs a one-shot EVP_DigestVerify. A bad or missing signature is reported as
 * a refusal naming the package; a package that cannot be read is reported as a read error.
 */
#include "update/package_signature.h"

#include <openssl/evp.h>

#include <QFile>
#include <QFileInfo>
#include <memory>

namespace zelvar::update {

namespace {

// These sizes are fixed by Ed25519: a raw public key is 32 bytes and a signature 64.
constexpr qsizetype kKeySize = 32;
constexpr qsizetype kSignatureSize = 64;

// These deleters free the OpenSSL key and context on every return from verifies.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

IoResult refused(const QString& packageFile, const QString& reason) {
    return IoResult::failure(
        QStringLiteral("O pacote \"%1\" foi recusado: %2").arg(QFileInfo(packageFile).fileName(), reason));
}

// Ed25519 signs the whole message at once, so the package is mapped into
// memory rather than read in blocks.
bool verifies(const uchar* message, qint64 size, const QByteArray& signature, const QByteArray& publicKey) {
    const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
        publicKey.size()));
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest type is passed as null.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // An empty package is never mapped, so a one-byte dummy keeps the message pointer non-null
    // while the length passed stays zero.
    static const uchar empty = 0;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()), size > 0 ? message : &empty,
                            static_cast<size_t>(size)) == 1;
}

}  // namespace

std::optional<QByteArray> parsePublicKey(const QString& base64) {
    // Blanks around the key are trimmed, and any other stray character makes decoding fail rather
    // than being skipped.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeySize)
        return std::nullopt;
    return decoded.decoded;
}

IoResult verifyPackageSignature(const QString& packageFile, const QString& signatureFile,
                                const QByteArray& publicKey) {
    QFile signature(signatureFile);
    if (!signature.open(QIODevice::ReadOnly))
        return refused(packageFile,
                       QStringLiteral("falta a assinatura \"%1\"").arg(QFileInfo(signatureFile).fileName()));
    // One byte more than needed is requested, so that a longer file is caught: 65 bytes read means
    // too long, and fewer than 64 means too short.
    const QByteArray bytes = signature.read(kSignatureSize + 1);
    if (bytes.size() != kSignatureSize)
        return refused(packageFile, QStringLiteral("a assinatura \"%1\" não tem %2 bytes")
                                        .arg(QFileInfo(signatureFile).fileName())
                                        .arg(kSignatureSize));
    QFile package(packageFile);
    if (!package.open(QIODevice::ReadOnly))
        return IoResult::failure(
            QStringLiteral("Não foi possível ler %1: %2").arg(packageFile, package.errorString()));
    const qint64 size = package.size();
    // A zero-size file is not mapped; its null content is replaced inside verifies.
    const uchar* content = size > 0 ? package.map(0, size) : nullptr;
    if (size > 0 && !content)
        return IoResult::failure(
            QStringLiteral("Não foi possível ler %1: %2").arg(packageFile, package.errorString()));
    if (!verifies(content, size, bytes, publicKey))
        return refused(packageFile,
                       QStringLiteral("a assinatura não confere com a chave pública configurada"));
    return IoResult::success();
}

}  // namespace zelvar::update

/*
 * Hashes the bytes in one OpenSSL call; the digest starts uninitialised because `SHA256` writes
 * all 32 bytes.
 */
#include "Platform/Sha256.h"

#include <openssl/sha.h>

namespace pelmot::platform {

QByteArray sha256(const QByteArray& bytes)
{
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()),
           reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

} // namespace pelmot::platform

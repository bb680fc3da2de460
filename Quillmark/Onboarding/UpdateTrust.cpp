/*
 * Decides whether an unpacked copy is a published build. isTrustedUpdate() joins three proofs: the
 * signature holds over the archive, the copy matches that archive, and the copy names the expected
 * build. An unreadable or malformed file counts as a failed proof, so the caller gets a plain no
 * without a reason.
 */
#include "Quillmark/Onboarding/UpdateTrust.h"

#include "Localization/L10n.h"
#include "Quillmark/Onboarding/UpdateArchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace pelmot::UpdateTrust {

std::expected<QString, QString> sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::unexpected(file.errorString());
    return QString::fromLatin1(hash.result().toHex());
}

bool hasValidSignature(const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != 64 || publicKey.size() != 32)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > UpdateArchive::Limits{}.bytes)
        return false;
    // Ed25519 signs the message in one pass, so the archive is mapped rather than streamed.
    const qint64 size = file.size();
    // An empty file cannot be mapped, so it is checked as a zero-length message through a non-null
    // pointer.
    const uchar* bytes = size > 0 ? file.map(0, size) : reinterpret_cast<const uchar*>("");
    if (!bytes)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const uchar*>(publicKey.constData()),
                                    static_cast<size_t>(publicKey.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // EVP_DigestVerify returns 1 for a match, but may return a negative number on an error, so the
    // result is compared with 1 rather than tested for truth.
    return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const uchar*>(signature.constData()),
                            static_cast<size_t>(signature.size()), bytes, static_cast<size_t>(size))
        == 1;
}

std::optional<qint64> buildOf(const QString& copy)
{
    QFile file(QDir(copy).filePath(QLatin1String(buildFileName)));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64)
        return std::nullopt;
    const QByteArray text = file.readAll().trimmed();
    const QByteArray digits = text.startsWith('+') || text.startsWith('-') ? text.mid(1) : text;
    // "+42" with a trailing newline gives 42, while "42b" and a lone "-" give nothing. A number
    // too large for 64 bits passes this test and is caught by `ok` below.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 build = text.toLongLong(&ok);
    return ok ? std::optional(build) : std::nullopt;
}

Proof Proof::in(const QString& folder)
{
    const QDir dir(folder);
    return {dir.filePath(QStringLiteral("Pelmot.archive")), dir.filePath(QStringLiteral("Pelmot.archive.sig"))};
}

bool isTrustedUpdate(const QString& copy, const Proof& proof, qint64 build, const QByteArray& publicKey)
{
    QFile signature(proof.signature);
    if (!signature.open(QIODevice::ReadOnly) || signature.size() != 64)
        return false;
    // The signature comes first, so an archive that fails it is never unpacked for comparison. A
    // copy without a readable build yields an empty optional, which equals no number, not even 0.
    return hasValidSignature(proof.archive, signature.readAll(), publicKey)
        && UpdateArchive::matches(proof.archive, copy) && buildOf(copy) == build;
}

} // namespace pelmot::UpdateTrust

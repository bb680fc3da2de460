#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

// Whether a downloaded update is what the maker published. The maker signs each archive with an
// Ed25519 key whose public half is built into the application; an unpacked copy is trusted only
// beside the signed archive it came from, and only when it is still exactly that archive's content.
namespace pelmot::UpdateTrust {

// The file in an install that names its build, a decimal number.
inline constexpr auto buildFileName = "BUILD";

// The lowercase hexadecimal SHA-256 of a file, read in 1 MiB pieces.
std::expected<QString, QString> sha256(const QString& path);

// A detached signature over the whole file, checked against a raw 32-byte Ed25519 public key.
bool hasValidSignature(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

// The build named in an install's build file: optional sign and decimal digits only.
std::optional<qint64> buildOf(const QString& copy);

// The signed archive and its signature, kept beside the unpacked copy.
struct Proof {
    QString archive;
    QString signature;

    // The names they have in a folder that also holds the unpacked copy.
    static Proof in(const QString& folder);
};

// True when the signature over the archive holds, `copy` is exactly the archive's content and
// names `build`.
bool isTrustedUpdate(const QString& copy, const Proof& proof, qint64 build, const QByteArray& publicKey);

} // namespace pelmot::UpdateTrust

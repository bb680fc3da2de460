/*
 * Makes the parts of a test update in memory: a tar archive from a list of entries, the entries of
 * a small install whose program leaves a trace when it runs, and a key pair to sign bytes with.
 * The archive goes through libarchive, which takes a header and then the data for each entry, and
 * the signatures through OpenSSL. The entry list can be passed to makeArchive() as it is or
 * altered first, and the finished archive's bytes are what gets signed.
 */
#include "support/UpdatePackage.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <sys/sysmacros.h>

namespace pelmot::test {

QByteArray makeArchive(const std::vector<ArchiveEntry>& entries, bool compressed)
{
    // One fixed block of 32 MiB bounds the finished archive; libarchive reports the bytes it has
    // written through `used`.
    std::vector<char> buffer(32 << 20);
    size_t used = 0;
    archive* writer = archive_write_new();
    // This format writes plain tar headers and adds extended ones just where an entry needs them,
    // such as for a very long name.
    archive_write_set_format_pax_restricted(writer);
    if (compressed)
        archive_write_add_filter_gzip(writer);
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const ArchiveEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        const QByteArray path = item.path.toUtf8();
        archive_entry_set_pathname(entry, path.constData());
        archive_entry_set_perm(entry, item.mode);
        const QByteArray target = item.target.toUtf8();
        switch (item.kind) {
        case ArchiveEntry::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The header goes out before the data, so the size has to be stated here and match
            // what is written below.
            archive_entry_set_size(entry, item.content.size());
            break;
        case ArchiveEntry::Kind::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Kind::link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, target.constData());
            break;
        case ArchiveEntry::Kind::hardLink:
            // A hard link is an entry that names another path and brings no data of its own.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, target.constData());
            break;
        case ArchiveEntry::Kind::device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        }
        archive_write_header(writer, entry);
        if (item.kind == ArchiveEntry::Kind::file)
            archive_write_data(writer, item.content.constData(), static_cast<size_t>(item.content.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and writes the archive's end, so `used` must not be read
    // before this.
    archive_write_close(writer);
    archive_write_free(writer);
    return QByteArray(buffer.data(), static_cast<qsizetype>(used));
}

std::vector<ArchiveEntry> installEntries(qint64 build, const QString& markerPath, const QString& marker)
{
    using Kind = ArchiveEntry::Kind;
    // The script appends, so two starts leave two lines. Neither text may contain a single quote,
    // as both stand between single quotes.
    const QByteArray program = "#!/bin/sh\nprintf '%s\\n' '" + marker.toUtf8() + "' >> '" + markerPath.toUtf8() + "'\n";
    // Folders with an entry of their own come before what they hold. Entries without a mode get
    // 0644.
    return {
        {QStringLiteral("Pelmot/"), Kind::folder, {}, {}, 0755},
        {QStringLiteral("Pelmot/bin/"), Kind::folder, {}, {}, 0755},
        {QStringLiteral("Pelmot/bin/pelmot"), Kind::file, program, {}, 0755},
        {QStringLiteral("Pelmot/BUILD"), Kind::file, QByteArray::number(build) + '\n'},
        {QStringLiteral("Pelmot/share/notes.txt"), Kind::file, QByteArrayLiteral("release notes")},
        {QStringLiteral("Pelmot/lib"), Kind::link, {}, QStringLiteral("share")},
    };
}

// Defined here to keep OpenSSL's types out of the header.
struct SigningKey::Key {
    EVP_PKEY* key = nullptr;
};

SigningKey::SigningKey()
    : m_key(std::make_unique<Key>())
{
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    // The key pointer is null going in, so OpenSSL allocates the key; the destructor frees it.
    EVP_PKEY_keygen(context, &m_key->key);
    EVP_PKEY_CTX_free(context);
}

SigningKey::~SigningKey() { EVP_PKEY_free(m_key->key); }

QByteArray SigningKey::publicKey() const
{
    // A raw Ed25519 public key is 32 bytes; `length` gives the room going in and the size written
    // coming out.
    QByteArray raw(32, '\0');
    size_t length = 32;
    EVP_PKEY_get_raw_public_key(m_key->key, reinterpret_cast<unsigned char*>(raw.data()), &length);
    return raw;
}

QByteArray SigningKey::sign(const QByteArray& message) const
{
    QByteArray signature(64, '\0');
    size_t length = 64;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named and the message is signed in one call.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key->key);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.constData()), static_cast<size_t>(message.size()));
    EVP_MD_CTX_free(context);
    return signature;
}

} // namespace pelmot::test

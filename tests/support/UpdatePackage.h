#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace pelmot::test {

// One entry of a test update archive, written exactly as given, unsafe names included.
struct ArchiveEntry {
    enum class Kind { file, folder, link, hardLink, device };
    QString path{};
    Kind kind = Kind::file;
    QByteArray content{};
    // The target of a link or hard link.
    QString target{};
    int mode = 0644;
};

// A tar archive of the entries, gzip-compressed unless asked otherwise.
QByteArray makeArchive(const std::vector<ArchiveEntry>& entries, bool compressed = true);

// The entries of a well-formed install of `build` whose program writes `marker` to `markerPath`.
std::vector<ArchiveEntry> installEntries(qint64 build, const QString& markerPath, const QString& marker);

// An Ed25519 key pair made for one test.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    QByteArray publicKey() const;
    QByteArray sign(const QByteArray& message) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};

} // namespace pelmot::test

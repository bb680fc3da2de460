/*
 * Keeps one small JSON file for each capture file still being written, so that a later run can
 * tell which leftover files were this program's. The identity of the open file goes into a new
 * record whose file name doubles as the claim; releasing the claim deletes that record. After a
 * crash the surviving records are read back as claims, and before one is acted on its identity is
 * compared with whatever is at the path now. The claims folder on disk is the only state shared
 * between these steps.
 */
#include "CaptureHistory/FileClaims.h"

#include "Platform/Logging.h"
#include "Platform/PrivateFolders.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace pelmot::FileClaims {

namespace {

// A record names one path and two numbers.
constexpr qint64 recordSizeLimit = 64 * 1024;

QString folder() { return platform::applicationDataPath() + QStringLiteral("/claims"); }

// Writes until nothing is left, since one write may take only part: of 100 bytes with 60 taken,
// the next call offers the 40 from offset 60. An interrupted call is repeated, and a result of
// zero counts as failure so that the loop cannot spin.
bool writeAll(int fd, const std::string& bytes)
{
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += std::size_t(put);
    }
    return true;
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 born = 0;
    bool operator==(const Identity&) const = default;
};

// Of the regular file `name` in `folder` (or the one open as `folder` when `name` is empty).
std::optional<Identity> identityOf(int folder, const char* name)
{
    struct statx info {};
    // AT_EMPTY_PATH makes an empty name stand for the descriptor itself, so a new file is
    // identified without looking up its path again. With a name, a link is examined itself and
    // then refused as not being a regular file.
    const int flags = AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(folder, name, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0 || !S_ISREG(info.stx_mode))
        return std::nullopt;
    // The mask tells whether the file system supplied a birth time at all. A birth of 5 s and 7 ns
    // becomes 5000000007.
    const qint64 born = (info.stx_mask & STATX_BTIME) ? qint64(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec : 0;
    return Identity{makedev(info.stx_dev_major, info.stx_dev_minor), ino_t(info.stx_ino), born};
}

std::optional<Claim> decode(const QString& name, const QByteArray& bytes)
{
    // The last argument turns exceptions off: malformed text gives a discarded value, which is no
    // object and so is refused below.
    const auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto path = json.find("path");
    const auto device = json.find("device");
    const auto inode = json.find("inode");
    const auto born = json.find("born");
    // The types are checked before any value is taken, because a mismatched get would throw. Only
    // the birth time may be negative, for a file dated before 1970.
    if (path == json.end() || !path->is_string() || device == json.end() || !device->is_number_unsigned()
        || inode == json.end() || !inode->is_number_unsigned() || born == json.end() || !born->is_number_integer())
        return std::nullopt;
    const QString text = QString::fromStdString(path->get<std::string>());
    // A relative path would depend on the working directory of the run that reads it.
    if (!QDir::isAbsolutePath(text))
        return std::nullopt;
    return Claim{name, QDir::cleanPath(text), dev_t(device->get<std::uint64_t>()), ino_t(inode->get<std::uint64_t>()),
                 born->get<qint64>()};
}

} // namespace

QString record(int fd, const QString& path)
{
    // Taken first, so that a descriptor that is no regular file leaves neither a folder nor a
    // record behind.
    const auto identity = identityOf(fd, "");
    if (!identity)
        return {};
    const auto made = platform::ensurePrivateFolder(folder());
    if (!made) {
        qCWarning(lcHistory) << "Cannot keep a record of a new capture file:" << made.error().message;
        return {};
    }
    const std::string bytes = nlohmann::json{{"path", QDir::cleanPath(path).toStdString()},
                                             {"device", std::uint64_t(identity->device)},
                                             {"inode", std::uint64_t(identity->inode)},
                                             {"born", identity->born}}
                                  .dump();
    // This name is both the record's file name and the claim handed back, which is how release
    // finds the file again.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray recordPath = QFile::encodeName(*made + QLatin1Char('/') + name);
    // A record torn by a crash cannot be read and so claims nothing, which is the safe side; it
    // needs no flush to disk.
    const int out = ::open(recordPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = out >= 0 && writeAll(out, bytes);
    // An opened descriptor is closed even when the write failed, and a failing close also counts
    // as a failed write.
    const bool closed = out >= 0 && ::close(out) == 0;
    if (!written || !closed) {
        qCWarning(lcHistory) << "Cannot keep a record of a new capture file:" << std::strerror(errno);
        // Only a file this call created is removed; when the open failed, whatever has that name
        // belongs to something else.
        if (out >= 0)
            ::unlink(recordPath.constData());
        return {};
    }
    return name;
}

void release(const QString& claim)
{
    // An empty claim is what record returns on failure, so callers may pass its result on
    // unchecked.
    if (!claim.isEmpty())
        QFile::remove(folder() + QLatin1Char('/') + claim);
}

QList<Claim> left()
{
    QList<Claim> claims;
    // A folder that fails its check may hold records someone else placed, naming files of theirs.
    const auto place = platform::ensurePrivateFolder(folder());
    if (!place)
        return claims;
    // Hidden and system entries are listed too, so that stray items in the folder are also gone
    // through and not silently left out.
    for (const QString& name : QDir(*place).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto bytes = platform::readStoredFile(*place + QLatin1Char('/') + name, recordSizeLimit);
        const auto claim = bytes ? decode(name, *bytes) : std::nullopt;
        if (claim) {
            // The record itself stays on disk until the claim's name is passed to release.
            claims.append(*claim);
        } else {
            qCWarning(lcHistory) << "A record of a capture file that cannot be read is dropped:" << name;
            release(name);
        }
    }
    return claims;
}

bool holdsClaimedFile(const Claim& claim)
{
    // A missing file or a link gives no identity, which never equals one. Where both birth times
    // are 0, device and inode alone decide.
    return identityOf(AT_FDCWD, QFile::encodeName(claim.path).constData())
        == Identity{claim.device, claim.inode, claim.born};
}

} // namespace pelmot::FileClaims

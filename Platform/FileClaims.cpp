#include "Platform/FileClaims.h"

#include "Platform/Logging.h"
#include "Platform/PrivateFolders.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expected>
#include <mutex>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace pelmot::platform::FileClaims {

namespace {

// A record names three paths at most and three numbers.
constexpr qint64 recordSizeLimit = 64 * 1024;

QString folder() { return applicationDataPath() + QStringLiteral("/claims"); }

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
    const int flags = AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(folder, name, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0 || !S_ISREG(info.stx_mode))
        return std::nullopt;
    const qint64 born = (info.stx_mask & STATX_BTIME) ? qint64(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec : 0;
    return Identity{makedev(info.stx_dev_major, info.stx_dev_minor), ino_t(info.stx_ino), born};
}

QString optionalPath(const nlohmann::json& json, const char* key)
{
    const auto value = json.find(key);
    if (value == json.end() || !value->is_string())
        return {};
    const QString text = QString::fromStdString(value->get<std::string>());
    return QDir::isAbsolutePath(text) ? QDir::cleanPath(text) : QString();
}

// The role as records spell it; `unstated` is never written.
constexpr std::pair<Intent::Role, const char*> roleNames[] = {
    {Intent::Role::file, "file"},
    {Intent::Role::scratch, "scratch"},
    {Intent::Role::replacement, "replacement"},
};

// A record without a role is one of an earlier version's; one with a role this version does not
// know says nothing it can act on.
std::optional<Intent::Role> decodeRole(const nlohmann::json& json)
{
    const auto value = json.find("role");
    if (value == json.end())
        return Intent::Role::unstated;
    if (!value->is_string())
        return std::nullopt;
    for (const auto& [role, spelling] : roleNames)
        if (value->get<std::string>() == spelling)
            return role;
    return std::nullopt;
}

std::optional<Claim> decode(const QString& name, const QByteArray& bytes)
{
    const auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto device = json.find("device");
    const auto inode = json.find("inode");
    const auto born = json.find("born");
    const QString path = optionalPath(json, "path");
    const auto role = decodeRole(json);
    if (path.isEmpty() || device == json.end() || !device->is_number_unsigned() || inode == json.end()
        || !inode->is_number_unsigned() || born == json.end() || !born->is_number_integer() || !role)
        return std::nullopt;
    // A recording has one or two channels; any other count says nothing to act on.
    const auto mixed = json.find("mixedChannels");
    const int mixedChannels =
        mixed != json.end() && mixed->is_number_unsigned() && mixed->get<std::uint64_t>() <= 2 ? mixed->get<int>() : 0;
    return Claim{name, path, dev_t(device->get<std::uint64_t>()), ino_t(inode->get<std::uint64_t>()), born->get<qint64>(),
                 Intent{*role, optionalPath(json, "target"), optionalPath(json, "source"), mixedChannels}};
}

// A record counts only when this user wrote it and nobody else could have changed it since.
std::optional<QByteArray> trustedRecord(const QString& path)
{
    const auto file = openRegularFile(path, LinkHandling::refuse);
    if (!file)
        return std::nullopt;
    struct stat info {};
    if (::fstat((*file)->handle(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0
        || info.st_size > recordSizeLimit)
        return std::nullopt;
    return (*file)->read(recordSizeLimit);
}

bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) != 0
        || (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700);
}

void dropRecord(const QString& folder, const QString& name)
{
    QFile::remove(folder + QLatin1Char('/') + name);
}

// The claims folder, made private. One that was open to others may hold records anyone put there,
// naming their choice of files, so none of the records it held is kept.
std::expected<QString, FolderError> claimsFolder()
{
    const bool wasPrivate = isPrivateFolder(folder());
    auto place = ensurePrivateFolder(folder());
    if (place && !wasPrivate) {
        qCWarning(lcHistory) << "The records of capture files were open to others; all of them are dropped";
        for (const QString& name : QDir(*place).entryList(QDir::Files | QDir::Hidden | QDir::System))
            dropRecord(*place, name);
    }
    return place;
}

// Writes a record of the file `identity` at `path`; its name, or an empty text when it could not
// be kept.
QString store(const Identity& identity, const QString& path, const Intent& intent)
{
    const auto made = claimsFolder();
    if (!made) {
        qCWarning(lcHistory) << "Cannot keep a record of a new capture file:" << made.error().message;
        return {};
    }
    nlohmann::json json{{"path", QDir::cleanPath(path).toStdString()},
                        {"device", std::uint64_t(identity.device)},
                        {"inode", std::uint64_t(identity.inode)},
                        {"born", identity.born}};
    if (const auto* spelling = std::ranges::find(roleNames, intent.role, &std::pair<Intent::Role, const char*>::first);
        spelling != std::end(roleNames))
        json["role"] = spelling->second;
    if (!intent.target.isEmpty())
        json["target"] = QDir::cleanPath(intent.target).toStdString();
    if (!intent.source.isEmpty())
        json["source"] = QDir::cleanPath(intent.source).toStdString();
    if (intent.mixedChannels > 0)
        json["mixedChannels"] = intent.mixedChannels;
    const std::string bytes = json.dump();
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray recordPath = QFile::encodeName(*made + QLatin1Char('/') + name);
    // A record torn by a crash cannot be read and so claims nothing, which is the safe side; it
    // needs no flush to disk.
    const int out = ::open(recordPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = out >= 0 && writeAll(out, bytes);
    const bool closed = out >= 0 && ::close(out) == 0;
    if (!written || !closed) {
        qCWarning(lcHistory) << "Cannot keep a record of a new capture file:" << std::strerror(errno);
        if (out >= 0)
            ::unlink(recordPath.constData());
        return {};
    }
    return name;
}

// The claims this process holds, by the name of their record, for a file that takes a claimed
// file's place (keepClaimOver).
struct Held {
    QString path;
    Intent intent;
};
std::mutex heldMutex;
QHash<QString, Held>& held()
{
    static QHash<QString, Held> claims;
    return claims;
}

} // namespace

QString record(int fd, const QString& path, const Intent& intent)
{
    const auto identity = identityOf(fd, "");
    if (!identity)
        return {};
    const QString name = store(*identity, path, intent);
    if (!name.isEmpty()) {
        const std::lock_guard lock(heldMutex);
        held().insert(name, Held{QDir::cleanPath(path), intent});
    }
    return name;
}

bool keepClaimOver(const QString& source, const QString& path, const std::function<bool()>& rename)
{
    std::optional<std::pair<QString, Intent>> claim;
    {
        const std::lock_guard lock(heldMutex);
        const QString clean = QDir::cleanPath(path);
        for (auto it = held().cbegin(); it != held().cend() && !claim; ++it)
            if (it->path == clean)
                claim.emplace(it.key(), it->intent);
    }
    const auto coming = claim ? identityOf(AT_FDCWD, QFile::encodeName(source).constData()) : std::nullopt;
    const QString successor = coming ? store(*coming, path, claim->second) : QString();
    const bool moved = rename();
    const int code = errno;
    if (!successor.isEmpty()) {
        // The successor's record takes the name the claim's holder releases it by.
        const QString place = folder() + QLatin1Char('/');
        if (!moved || ::rename(QFile::encodeName(place + successor).constData(),
                               QFile::encodeName(place + claim->first).constData())
                != 0)
            dropRecord(folder(), successor);
    }
    errno = code;
    return moved;
}

void release(const QString& claim)
{
    if (claim.isEmpty())
        return;
    {
        const std::lock_guard lock(heldMutex);
        held().remove(claim);
    }
    dropRecord(folder(), claim);
}

QList<Claim> left()
{
    QList<Claim> claims;
    // A folder that fails its check may hold records someone else placed, naming files of theirs.
    const auto place = claimsFolder();
    if (!place)
        return claims;
    for (const QString& name : QDir(*place).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto bytes = trustedRecord(*place + QLatin1Char('/') + name);
        const auto claim = bytes ? decode(name, *bytes) : std::nullopt;
        if (claim) {
            claims.append(*claim);
        } else {
            qCWarning(lcHistory) << "A record of a capture file that cannot be read or trusted is dropped:" << name;
            dropRecord(*place, name);
        }
    }
    return claims;
}

bool holdsClaimedFile(const Claim& claim)
{
    return identityOf(AT_FDCWD, QFile::encodeName(claim.path).constData())
        == Identity{claim.device, claim.inode, claim.born};
}

} // namespace pelmot::platform::FileClaims

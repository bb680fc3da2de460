#include "Platform/AtomicFile.h"

#include "Platform/FileClaims.h"
#include "Platform/PrivateFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmot::platform {

namespace {
// Hidden, so that nobody browsing the folder takes a half-written file for the real one, and
// recognisable, so that the one left by a crash can be found at the next start.
constexpr char temporaryPrefix[] = ".";
constexpr char temporaryInfix[] = ".partial-";
constexpr int temporarySuffixLength = 6;
constexpr int temporaryNameAttempts = 100;
// The longest file name the file systems in use allow, in bytes.
constexpr qsizetype nameLimit = 255;
// Room for the target's name in a temporary file's name; a longer one is cut to it, so that a
// temporary fits beside any file the file system allows.
constexpr qsizetype stemLimit =
    nameLimit - qsizetype(sizeof temporaryPrefix - 1) - qsizetype(sizeof temporaryInfix - 1) - temporarySuffixLength;
// A cut never splits a character, so it leaves at least this many bytes.
constexpr qsizetype shortestCutStem = stemLimit - 3;

FileError errnoError(const QString& what, const QString& path)
{
    FileError error{{}, errno};
    error.message = QStringLiteral("%1 “%2”: %3").arg(what, path, error.reason());
    return error;
}

QByteArray randomSuffix()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(temporarySuffixLength, Qt::Uninitialized);
    for (char& c : suffix)
        c = alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
    return suffix;
}

// The part of a temporary file's name that names its target: the target's name, cut to fit.
QByteArray stemFor(const QString& targetName)
{
    QByteArray stem = QFile::encodeName(targetName);
    if (stem.size() <= stemLimit)
        return stem;
    qsizetype end = stemLimit;
    while (end > 0 && (uchar(stem[end]) & 0xc0) == 0x80)
        --end;
    return stem.left(end);
}

// The stem of a temporary file's name, when it is one.
std::optional<QByteArray> stemOf(const QString& name)
{
    const QByteArray native = QFile::encodeName(name);
    const qsizetype infixLength = qsizetype(std::strlen(temporaryInfix));
    const qsizetype infix = native.size() - temporarySuffixLength - infixLength;
    if (!native.startsWith(temporaryPrefix) || infix <= 1 || native.mid(infix, infixLength) != temporaryInfix)
        return std::nullopt;
    return native.mid(1, infix - 1);
}

// open(2) applies the umask and any default ACL of the folder to `mode`, which mkstemp would not.
int createTemporary(const QString& path, mode_t mode, QByteArray& temporary)
{
    const QFileInfo target(path);
    const QByteArray stem = QFile::encodeName(target.path() + QLatin1Char('/')) + temporaryPrefix
        + stemFor(target.fileName()) + temporaryInfix;
    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
        temporary = stem + randomSuffix();
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A file being replaced keeps its permissions, as an editor saving over it would leave them, but
// never gains a read or write permission the caller withholds.
bool keepModeOfReplacedFile(int fd, const QByteArray& target, mode_t mode)
{
    struct stat existing {};
    if (::lstat(target.constData(), &existing) != 0 || !S_ISREG(existing.st_mode))
        return true;
    const mode_t kept = (existing.st_mode & 0777) & ~(0666 & ~mode);
    struct stat fresh {};
    if (::fstat(fd, &fresh) == 0 && (fresh.st_mode & 07777) == kept)
        return true;
    return ::fchmod(fd, kept) == 0;
}

// Read where the kernel shows it, since umask(2) can only be read by setting it, which would race
// with files other threads create meanwhile.
mode_t processUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            bool read = false;
            const mode_t mask = mode_t(line.mid(6).trimmed().toUInt(&read, 8));
            if (line.startsWith("Umask:") && read)
                return mask;
        }
    }
    return 022;
}

QString asidePath(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    return QStringLiteral("%1.unreadable-%2").arg(path, stamp);
}
} // namespace

QString FileError::reason() const { return QString::fromLocal8Bit(std::strerror(code)); }

mode_t newFileMode(const QString& path)
{
    return isInsideApplicationFolders(path) ? privateFileMode : ordinaryFileMode;
}

bool takeModeOfPlace(const QString& path)
{
    return ::chmod(QFile::encodeName(path).constData(), newFileMode(path) & ~processUmask()) == 0;
}

std::expected<void, FileError> writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    const int fd = createTemporary(path, mode, temporary);
    if (fd < 0)
        return std::unexpected(errnoError(QStringLiteral("Cannot create a file beside"), path));
    markBeingWritten(fd);
    // Beside a file of the user's, only a claim lets the next start finish or remove what a crash
    // left.
    using Intent = FileClaims::Intent;
    const QString claim = isInsideApplicationFolders(path)
        ? QString()
        : FileClaims::record(fd, QFile::decodeName(temporary), Intent{Intent::Role::replacement, path, {}});
    const auto released = qScopeGuard([&claim] { FileClaims::release(claim); });
    const auto fail = [&](const QString& what) {
        const FileError error = errnoError(what, path);
        ::close(fd);
        ::unlink(temporary.constData());
        return std::unexpected(error);
    };
    if (!keepModeOfReplacedFile(fd, target, mode))
        return fail(QStringLiteral("Cannot set permissions of"));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("Cannot write"));
        written += n;
    }
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("Cannot write"));
    if (::close(fd) != 0) {
        const FileError error = errnoError(QStringLiteral("Cannot write"), path);
        ::unlink(temporary.constData());
        return std::unexpected(error);
    }
    // A name we claimed and hold until the write is done stays claimed over what it now holds.
    const bool renamed = FileClaims::keepClaimOver(QFile::decodeName(temporary), path, [&] {
        return ::rename(temporary.constData(), target.constData()) == 0;
    });
    if (!renamed) {
        const FileError error = errnoError(QStringLiteral("Cannot replace"), path);
        ::unlink(temporary.constData());
        return std::unexpected(error);
    }
    return {};
}

bool isAtomicWriteTemporary(const QString& name) { return stemOf(name).has_value(); }

std::optional<QString> atomicWriteTarget(const QString& name)
{
    const auto stem = stemOf(name);
    if (!stem || stem->size() >= shortestCutStem)
        return std::nullopt;
    return QFile::decodeName(*stem);
}

QStringList recoverInterruptedWrites(const QString& folder,
                                     const std::function<bool(const QString&, const QString&)>& isComplete)
{
    QStringList completed;
    const int directory = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return completed;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isAtomicWriteTemporary(name))
            continue;
        const QByteArray native = QFile::encodeName(name);
        struct stat info {};
        if (::fstatat(directory, native.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || isBeingWritten(folder + QLatin1Char('/') + name))
            continue;
        // A temporary whose name was cut to fit cannot say for certain which file it was for.
        const auto target = atomicWriteTarget(name);
        const QString targetPath = target ? folder + QLatin1Char('/') + *target : QString();
        if (target && isComplete && isComplete(folder + QLatin1Char('/') + name, targetPath)
            && ::renameat(directory, native.constData(), directory, QFile::encodeName(*target).constData()) == 0) {
            completed.append(targetPath);
            continue;
        }
        ::unlinkat(directory, native.constData(), 0);
    }
    ::close(directory);
    return completed;
}

bool markBeingWritten(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool isBeingWritten(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The lock is taken only if no writer holds it, and given back at once.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

QString keepAside(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    const QString aside = asidePath(path);
    return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0 ? aside
                                                                                                   : QString();
}

QString keepAside(const QString& path, const QByteArray& bytes)
{
    const QString aside = asidePath(path);
    return writeFileAtomically(aside, bytes, privateFileMode) ? aside : QString();
}

} // namespace pelmot::platform
